// A browser's keyboard events (KeyboardEvent: code, key, modifiers and lock
// states) into the DOS keyboard. Pure: the web backend reads the events from
// the page and hands them here, so the translation is tested without a browser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/console/dos_keyboard.h"
#include "ui/console/dos_layout.h"
#include "ui/console/key_code.h"
#include "ui/console/pc_keys.h"

// KeyboardEvent's modifier keys (shiftKey, ctrlKey, altKey, metaKey,
// getModifierState("AltGraph")) and lock states (getModifierState).
enum BrowserModifier : unsigned {
  browser_shift = 1,
  browser_ctrl = 2,
  browser_alt = 4,
  browser_meta = 8,
  browser_altgraph = 16,
};
enum BrowserLock : unsigned {
  browser_caps_lock = 1,
  browser_num_lock = 2,
  browser_scroll_lock = 4,
};

struct BrowserKeyEvent {
  std::string_view code;   // KeyboardEvent.code: "KeyA", "Numpad7", "ShiftLeft"
  std::string_view key;    // KeyboardEvent.key: "a", "Dead", "Home", "Unidentified"
  unsigned modifiers = 0;  // BrowserModifier bits
  unsigned locks = 0;      // BrowserLock bits
  bool release = false;    // keyup
  bool repeat = false;     // KeyboardEvent.repeat
};

// The PC key at the position KeyboardEvent.code names; PcKey::none for a code
// no PC key has (media keys, "Fn", the Meta keys).
PcKey pc_key_for_code(std::string_view code);

// Feeds one DOS keyboard from a browser's events: the shift byte kept in step
// with the modifier and lock keys, each press made the word DOS stores.
// A keydown is a press (a repeated one too: DOS stores the typematic
// repeats), a keyup a release. A lock key's keydown toggles its lock; the
// browser's reported lock state is taken where it changed since the previous
// event, else the DOS keyboard's own stands (synthesised events report none).
// The keypad gives the digit or the cursor key the host's NumLock gave.
class BrowserKeyboard {
 public:
  explicit BrowserKeyboard(DosKeyboard& keyboard) : keyboard_(keyboard) {}
  void event(const BrowserKeyEvent& event);
  // The page lost the focus: the keys held then are let go (their keyups go
  // to another window).
  void blur();

 private:
  std::optional<KeyEvent> key_event(const BrowserKeyEvent& event, PcKey key) const;
  void update_shift_bytes();

  DosKeyboard& keyboard_;
  unsigned held_ = 0;                // modifier keys down, one bit each
  std::uint8_t held_locks_ = 0;      // lock keys down, as their ShiftFlag bits
  std::uint8_t reported_locks_ = 0;  // the browser's lock state at the last event
};

// The browser's layout map (navigator.keyboard.getLayoutMap()) as lines
// "code=character" ("KeyY=z"): the DOS layout whose plain level types the most
// of those characters on those keys; nullptr when none fits better than US.
const DosLayout* dos_layout_for_layout_map(std::string_view lines);

// The keystrokes a browser keeps for itself outside full screen with the
// keyboard locked (Ctrl+W, Ctrl+T, Ctrl+N, Ctrl+Tab, ...), as the DOS words
// they would give.
bool browser_keeps(KeyCode word);
inline constexpr const char* browser_kept_note = "The browser keeps this key";
