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
  // terms (an xkb LAYOUT[(VARIANT)] in a terminal; on Windows a KEYB code or an xkb name);
  // empty for the one the host reports.
  std::string layout;
  // The DOS layout the emulator loads, by its KEYB code ("gr"): used when
  // layout is empty, before the host's own.
  std::string emulator_layout;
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
