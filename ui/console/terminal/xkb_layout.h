// The user's keyboard layout, for the terminals that send only the typed
// character: which layout is in use, and which physical key (and level) types
// a given character on it. Built with libxkbcommon from a layout name or from
// the X server's active keymap; what remains after loading is a plain table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// "de", "fr(oss)": a layout and its variant as xkb names them.
struct LayoutName {
  std::string layout;
  std::string variant;
  std::string text() const { return variant.empty() ? layout : layout + "(" + variant + ")"; }
};
// LAYOUT or LAYOUT(VARIANT), each of letters, digits, '_' and '-' (a name
// never reaches the file system unchecked); nullopt otherwise.
std::optional<LayoutName> parse_layout_name(std::string_view text);
// XKBLAYOUT and XKBVARIANT of /etc/default/keyboard's text (shell
// assignments, quoted or not); the first layout of a list. nullopt without
// XKBLAYOUT.
std::optional<LayoutName> keyboard_file_layout(std::string_view text);

// Where the layout in use came from, in the order they are tried.
enum class LayoutSource : std::uint8_t {
  option,       // --layout
  variable,     // the environment variable QMNKEYS_LAYOUT
  emulator,     // the DOS layout the emulator's configuration loads
  x_server,     // the X server's active keymap (DISPLAY)
  environment,  // XKB_DEFAULT_LAYOUT / XKB_DEFAULT_VARIANT
  system_file,  // /etc/default/keyboard
  fallback,     // nothing named one, or it could not be compiled: US
};
const char* layout_source_name(LayoutSource source);

// A key that types a character: its evdev key code, which for the main block
// is the set-1 scan code, and what selects the level.
struct LayoutKey {
  std::uint8_t scan = 0;
  bool shift = false;
  bool altgr = false;  // the third or fourth level (AltGr, or another level switch)
  bool operator==(const LayoutKey&) const = default;
};

class KeyboardLayout {
 public:
  // The US layout without libxkbcommon: no table, so every character keeps the
  // US key the decoder gave it.
  KeyboardLayout() = default;

  const std::string& name() const { return name_; }
  LayoutSource source() const { return source_; }

  // The key that types c: the lowest level that has it, then the lowest key
  // code. A character the layout types only through a dead key is the second
  // keystroke's key: the spacing accent (dead key, then space) the space bar,
  // an accented letter its base letter's key. nullopt when no key types it.
  std::optional<LayoutKey> key_for(char32_t c) const;
  // Every key and level that types c itself, in key_for's order; empty for a
  // character typed only through a dead key, or not at all.
  std::span<const LayoutKey> keys_typing(char32_t c) const;
  // What the key with that scan code types without AltGr, 0 when nothing (a
  // dead key, a key the table does not hold).
  char32_t character_at(std::uint8_t scan, bool shift) const;
  // False for the US layout built without libxkbcommon.
  bool has_table() const { return !keys_.empty(); }

 private:
  friend struct LayoutBuilder;
  std::string name_ = "us";
  LayoutSource source_ = LayoutSource::fallback;
  std::unordered_map<char32_t, std::vector<LayoutKey>> keys_;
  std::unordered_map<unsigned, char32_t> typed_;  // scan << 1 | shift -> character
  std::u32string dead_accents_;                   // spacing forms of the layout's dead keys
};

// Compiles a layout by name (model pc105, evdev rules, the xkb-data files);
// nullopt with a reason in error when it cannot be compiled.
std::optional<KeyboardLayout> compile_layout(const LayoutName& name, LayoutSource source,
                                             std::string& error);

// How long the X server may take to give its keymap, connection included.
inline constexpr int x_server_wait_ms = 300;

// The layout in use, tried in order: option (--layout; empty when not given),
// QMNKEYS_LAYOUT, the X server on DISPLAY, XKB_DEFAULT_LAYOUT and
// XKB_DEFAULT_VARIANT, /etc/default/keyboard, US. An option that names no
// layout that compiles gives nullopt with the reason in message: the user
// asked for it. A layout that another source names but that cannot be read
// or compiled gives US, and an X server that does not answer in time the
// next source; the reason is in message.
// emulator: the xkb name of the DOS layout the emulator loads, tried after
// QMNKEYS_LAYOUT; empty when it names none.
std::optional<KeyboardLayout> choose_layout(std::string_view option, std::string& message,
                                            std::string_view emulator = {});
