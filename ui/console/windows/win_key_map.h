// The Windows console's key records as BIOS keystrokes. Pure: plain integers
// in, the BIOS keyboard fed; no Windows header, so it is tested everywhere.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/console/bios_keyboard.h"
#include "ui/console/key_event.h"

// A key record's fields, with the console's control-state bits.
struct WinKeyRecord {
  std::uint16_t virtual_key;
  std::uint16_t scan;  // the physical key's make code
  std::uint32_t control_state;
  char32_t character;  // what the layout types, 0 for none
  bool down;
};

// The bits of a key record's control state, as the console API numbers them.
enum WinControlState : std::uint32_t {
  win_right_alt = 0x0001,
  win_left_alt = 0x0002,
  win_right_ctrl = 0x0004,
  win_left_ctrl = 0x0008,
  win_shift = 0x0010,
  win_num_lock = 0x0020,
  win_scroll_lock = 0x0040,
  win_caps_lock = 0x0080,
  win_enhanced = 0x0100,  // the extended flag: gray keys, Pad Enter, Pad /, right Ctrl and Alt
};

// Virtual keys the translation needs by name.
enum WinVirtualKey : std::uint16_t {
  win_vk_cancel = 0x03,  // Ctrl+Break
  win_vk_shift = 0x10,
  win_vk_control = 0x11,
  win_vk_menu = 0x12,  // Alt
  win_vk_pause = 0x13,
  win_vk_numpad0 = 0x60,
  win_vk_numpad9 = 0x69,
};

// Follows the records of one console: the shift byte kept as the BIOS keeps
// it, and the Alt + keypad digits being composed.
class WinKeyMap {
 public:
  // Applies one record to the keyboard: a keystroke stored, Ctrl-Break, or
  // only the shift byte changed (key-ups, modifier and lock keys).
  void apply(const WinKeyRecord& record, BiosKeyboard& keyboard);
  // The keystroke of a key pressed, modifiers already read from the record;
  // nullopt when the record names no PC key and types nothing.
  static std::optional<KeyEvent> key_event(const WinKeyRecord& record, PcKey key,
                                           unsigned modifiers);

 private:
  bool left_shift_ = false, right_shift_ = false;
  bool composing_ = false;  // Alt held and at least one keypad digit typed
  unsigned composed_ = 0;
};
