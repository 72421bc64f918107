// Windows key records as DOS keystrokes, for both roads they come by: the
// Windows console's own records, and a terminal's win32-input-mode (the same
// fields as CSI numbers). Pure: the record is a struct of its own, no Windows
// header, so it is tested everywhere.
#pragma once

#include <cstdint>

#include "ui/console/dos_keyboard.h"

// A KEY_EVENT_RECORD's fields.
struct Win32KeyRecord {
  bool key_down = false;
  std::uint16_t repeat_count = 1;
  std::uint16_t virtual_key_code = 0;
  std::uint16_t virtual_scan_code = 0;  // the physical key's make code
  std::uint16_t unicode_char = 0;       // a UTF-16 unit of what the layout types, 0 for none
  std::uint32_t control_key_state = 0;
};

// The bits of a record's control state, as the console API numbers them.
enum Win32ControlState : std::uint32_t {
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
enum Win32VirtualKey : std::uint16_t {
  win_vk_cancel = 0x03,  // Ctrl+Break
  win_vk_shift = 0x10,
  win_vk_control = 0x11,
  win_vk_menu = 0x12,  // Alt
  win_vk_pause = 0x13,
  win_vk_capital = 0x14,
  win_vk_snapshot = 0x2C,
  win_vk_c = 0x43,
  win_vk_numlock = 0x90,
  win_vk_scroll = 0x91,
};

// A key-down that is the Ctrl-Break keystroke: VK_CANCEL (whatever its scan
// code: wine gives NumLock's), or Ctrl+C without Alt.
bool win32_is_ctrl_break(const Win32KeyRecord& record);
// The shift bytes the record's control state gives (key-ups included): the
// console has one Shift bit, so the sides come from the Shift keys' own scan
// codes; locks held from the lock keys' downs and ups.
void apply_win32_shift_state(const Win32KeyRecord& record, DosKeyboard& keyboard);
// One record, whole: the shift bytes, then for a key-down Ctrl-Break or the key
// event (repeated as the record counts), with the physical key from the scan
// code and the extended flag, and what the layout typed.
void apply_win32_record(const Win32KeyRecord& record, DosKeyboard& keyboard);
