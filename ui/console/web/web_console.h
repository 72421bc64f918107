// The console of the web page: the virtual PC screen handed to the page's
// script to draw, the browser's keyboard events turned into BIOS keystrokes.
// The only code that speaks to the page (Module.qmnHost); its waits give the
// browser back its thread (Asyncify), so an idle page runs no code at all.
#pragma once

#include <memory>
#include <string>

#include "ui/console/host_console.h"

class WebConsole : public HostConsole {
 public:
  // Opens on the page's host object. Returns nullptr with a one-line reason
  // in error when the module was started without one, or when the layout
  // option (a DOS layout's KEYB code, as the page passes it) names none.
  static std::unique_ptr<HostConsole> open(const ConsoleOptions& options, std::string& error);
  ~WebConsole() override;

  const char* protocol_name() const override { return "Browser key events"; }
  // The DOS layout that makes the words, and where it came from.
  LayoutLine layout_line() const override;
  // The browser's own tab and window keys, unless full screen holds the
  // keyboard lock.
  std::string host_key_note(KeyCode key) const override;
  // Hands the page the screen and the cursor, when either changed.
  void present() override;

 protected:
  // A look that finds nothing, right after another with nothing drawn since,
  // awaits the page's next event; a blocking one awaits until a keystroke is
  // in the buffer.
  void take_input(bool block) override;
  void tone_on(unsigned hertz) override;
  void tone_off() override;
  void bell() override;
  void wait_milliseconds(unsigned milliseconds) override;
  [[noreturn]] void end_program(int status) override;

 private:
  struct Impl;
  WebConsole();
  std::unique_ptr<Impl> impl_;
};
