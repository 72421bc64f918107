// The console that users meet: the virtual PC screen shown in the terminal
// through ncursesw, the terminal's keys decoded into BIOS keystrokes. The only
// code that touches the real terminal; it gives the terminal back as it found
// it on every way out (normal end, Ctrl-Break, SIGTERM, SIGHUP, crashes), and
// across SIGTSTP/SIGCONT.
#pragma once

#include <memory>
#include <string>

#include "ui/console/pc_console.h"

// The keyboard protocol agreed with the terminal at start.
enum class KeyboardProtocol {
  kitty,   // the kitty keyboard protocol, flags 1|2|4|8|16
  legacy,  // modifyOtherKeys 2, Alt as ESC prefix, keypad mode, win32-input-mode
};

// How long the start waits for the terminal's answer to the keyboard queries.
// A terminal that answers none of them costs this much once.
inline constexpr unsigned query_wait_ms = 200;
// At exit, how long input still in flight is drained (until the answer to a
// last query, or this long) so that nothing leaks into the shell.
inline constexpr unsigned drain_wait_ms = 200;
// A key wait with nothing to do sleeps in poll() at most this long; input and
// signals wake it at once. After quiet_after_ms with neither input nor a change
// on the screen, the sleeps grow to quiet_poll_ms: the program's poll loop keeps
// its shape while a console left alone costs next to nothing.
inline constexpr unsigned idle_poll_ms = 10;
inline constexpr unsigned quiet_after_ms = 1000;
inline constexpr unsigned quiet_poll_ms = 50;

class TerminalConsole : public PcConsole {
 public:
  // Takes over the terminal on standard input and output: raw mode, the
  // alternate screen, keyboard negotiation, the first paint. Video mode (3, or
  // 7 without colour) and EGA answer are set before it returns. When standard
  // input or output is not a terminal, or the terminal cannot address the
  // cursor, returns nullptr with a one-line reason in error, terminal untouched.
  static std::unique_ptr<TerminalConsole> open(std::string& error);
  // As open(), but prints "program: reason" on stderr and exits with status 3.
  static TerminalConsole& open_or_exit(const char* program) {
    return open_console_or_exit<TerminalConsole>(program);
  }
  ~TerminalConsole() override;

  KeyboardProtocol protocol() const { return protocol_; }
  const char* protocol_name() const;
  // Shows the cells and cursor that changed since the last frame.
  void present();

 protected:
  void take_input(bool block) override;
  void tone_on(unsigned hertz) override;
  void bell() override;
  void wait_milliseconds(unsigned milliseconds) override;
  [[noreturn]] void end_program(int status) override;

 private:
  struct Impl;
  TerminalConsole();
  std::unique_ptr<Impl> impl_;
  KeyboardProtocol protocol_ = KeyboardProtocol::legacy;
  friend struct Impl;
};
