// A console that speaks to the real host (a terminal, the Windows console):
// what every backend offers beyond the PC services, so that the factory can
// open any of them and the program and its tools use none by name.
#pragma once

#include <concepts>
#include <memory>
#include <string>

#include "ui/console/key_source.h"
#include "ui/console/pc_console.h"

// What the program asks of the host's console when it opens it.
struct ConsoleOptions {
  // --layout: the keyboard layout the user types on, in the backend's own
  // terms (an xkb LAYOUT[(VARIANT)] in a terminal, a KEYB code on Windows);
  // empty for the one the host reports.
  std::string layout;
  // --no-raw-keys: the terminal's bytes even where the host reports keys.
  bool no_raw_keys = false;
  // Set by the factory where the host reports keys apart from the terminal's
  // bytes (a Linux virtual console); a terminal backend opens it, if any.
  KeySourceOpener key_source = nullptr;
};

class HostConsole : public PcConsole {
 public:
  // The way keystrokes arrive, as a user reads it: the keyboard protocol
  // agreed with the terminal, or the Windows console's key records.
  virtual const char* protocol_name() const = 0;
  // The keyboard layout that makes the words, as a user reads it
  // ("Keyboard layout de"), and where it came from ("from QMNKEYS_LAYOUT");
  // either may be empty.
  struct LayoutLine {
    std::string layout, source;
  };
  virtual LayoutLine layout_line() const = 0;
};

// A backend: a host console that opens itself from the options, or gives a
// one-line reason and leaves the host as it was.
template <class Console>
concept ConsoleBackend = std::derived_from<Console, HostConsole> &&
    requires(const ConsoleOptions& options, std::string& error) {
  { Console::open(options, error) } -> std::convertible_to<std::unique_ptr<HostConsole>>;
};
