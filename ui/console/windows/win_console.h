// The console that users meet on Windows: the virtual PC screen drawn into a
// screen buffer of its own, the console's key records turned into BIOS
// keystrokes. The only code that touches the Windows console; it gives back
// what it found (modes, code pages, the active buffer, its size and window,
// the cursor) on every way out: normal end, Ctrl-Break, the console closed, a
// crash.
#pragma once

#include <memory>
#include <string>

#include "ui/console/pc_console.h"

// A key wait with nothing to do sleeps on the console's input at most this long.
inline constexpr unsigned win_idle_wait_ms = 10;

class WinConsole : public PcConsole {
 public:
  // Takes over the console: raw input, an 80 x 25 buffer and window, the first
  // paint. Returns nullptr with a one-line reason in error when the program
  // has no console, console untouched.
  static std::unique_ptr<WinConsole> open(std::string& error);
  // As open(), but prints "program: reason" on stderr and exits with status 3.
  static WinConsole& open_or_exit(const char* program) {
    return open_console_or_exit<WinConsole>(program);
  }
  // The DOS keyboard layout the user asked for (--layout: its KEYB code, as
  // gr, or the xkb name Linux takes, as de or ch(fr)), which open() then
  // prefers to the layout Windows reports. A name with no layout is reported
  // on stderr by open(), and US is used.
  static void set_layout_option(std::string layout);
  ~WinConsole() override;

  // The DOS layout that makes the words; nullptr for US.
  const DosLayout* dos_layout() const;

  // No negotiation: every key record carries its scan code.
  const char* protocol_name() const { return "Windows console key records"; }
  // Shows the cells and cursor that changed since the last frame.
  void present();

 protected:
  void take_input(bool block) override;
  void tone_on(unsigned hertz) override;
  void tone_off() override;
  void bell() override;
  void wait_milliseconds(unsigned milliseconds) override;
  [[noreturn]] void end_program(int status) override;

 private:
  struct Impl;
  WinConsole();
  std::unique_ptr<Impl> impl_;
};
