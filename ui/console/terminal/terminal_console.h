// The console that users meet: the virtual PC screen shown in the terminal
// through ncursesw, the terminal's keys decoded into BIOS keystrokes. The only
// code that touches the real terminal; it gives the terminal back as it found
// it on every way out (normal end, Ctrl-Break, SIGTERM, SIGHUP, crashes), and
// across SIGTSTP/SIGCONT. The work is split by job: terminal_signals,
// terminal_session (enter, leave, suspend, negotiate), terminal_input (the
// input pump), terminal_screen (output); this file joins them to the PC.
#pragma once

#include <memory>
#include <string>

#include "ui/console/pc_console.h"
#include "ui/console/terminal/terminal_negotiation.h"
#include "ui/console/terminal/xkb_layout.h"

class TerminalConsole : public PcConsole {
 public:
  // Takes over the terminal on standard input and output: raw mode, the
  // alternate screen, keyboard negotiation, the first paint. Video mode (3, or
  // 7 without colour) and EGA answer are set before it returns. When standard
  // input or output is not a terminal, the terminal cannot address the
  // cursor, or the layout option names none that compiles, returns nullptr
  // with a one-line reason in error, terminal untouched.
  static std::unique_ptr<TerminalConsole> open(std::string& error);
  // As open(), but prints "program: reason" on stderr and exits with status 3.
  static TerminalConsole& open_or_exit(const char* program) {
    return open_console_or_exit<TerminalConsole>(program);
  }
  // The keyboard layout the user asked for (--layout LAYOUT[(VARIANT)]), which
  // open() then prefers to QMNKEYS_LAYOUT and the system's layout. A layout
  // from elsewhere that cannot be had gives US, with a line on stderr at exit.
  static void set_layout_option(std::string layout);
  ~TerminalConsole() override;

  KeyboardProtocol protocol() const;
  const char* protocol_name() const { return ::protocol_name(protocol()); }
  // The layout that maps typed characters back to keys, and where it came from.
  const KeyboardLayout& layout() const;
  // Shows the cells and cursor that changed since the last frame.
  void present();

 protected:
  // A key wait sleeps: a look for a key that finds none, right after another
  // that found none with nothing drawn since, blocks in poll() until input, a
  // signal or the decision of a lone ESC. Nothing but those can change what
  // the caller sees (a shift state that changes arrives as input, or not at
  // all), and a single look, to flush or to peek, never waits.
  void take_input(bool block) override;
  void tone_on(unsigned hertz) override;
  void bell() override;
  void wait_milliseconds(unsigned milliseconds) override;
  [[noreturn]] void end_program(int status) override;

 private:
  struct Impl;
  TerminalConsole();
  std::unique_ptr<Impl> impl_;
  friend struct Impl;
};
