// The console that users meet on Windows: the virtual PC screen drawn into a
// screen buffer of its own, the console's key records turned into BIOS
// keystrokes. The only code that touches the Windows console; it gives back
// what it found (modes, code pages, the active buffer, its size and window,
// the cursor) on every way out: normal end, Ctrl-Break, the console closed, a
// crash.
#pragma once

#include <memory>
#include <string>

#include "ui/console/host_console.h"

// A key wait with nothing to do sleeps on the console's input at most this long.
inline constexpr unsigned win_idle_wait_ms = 10;

class WinConsole : public HostConsole {
 public:
  // Takes over the console: raw input, an 80 x 25 buffer and window, the first
  // paint. Returns nullptr with a one-line reason in error when the program
  // has no console, console untouched. The layout option (a DOS keyboard
  // layout's KEYB code, as gr, or the xkb name Linux takes, as de or ch(fr))
  // is preferred to the layout Windows reports; a code with
  // no layout is reported on stderr, and US is used.
  static std::unique_ptr<WinConsole> open(const ConsoleOptions& options, std::string& error);
  ~WinConsole() override;

  // No negotiation: every key record carries its scan code.
  const char* protocol_name() const override { return "Windows console key records"; }
  // The DOS layout that makes the words; none is named for US.
  LayoutLine layout_line() const override;
  void present() override;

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
