// The keys of the PC keyboard, one table: what each key is called, the make
// code it sends, what it types on the US layout, and which shift-byte bit it
// drives. Every lookup in either direction (key of a scan code, key that types
// a character, bit of a modifier key) reads this one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Every key of the US 101/102-key keyboard. The gray keys are the separate
// cursor block; "pad" keys are the numeric keypad.
enum class PcKey : std::uint8_t {
  none,
  // clang-format off
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  digit_1, digit_2, digit_3, digit_4, digit_5, digit_6, digit_7, digit_8, digit_9, digit_0,
  grave, minus, equals, left_bracket, right_bracket, backslash, semicolon, apostrophe,
  comma, period, slash, extra_backslash,
  space, tab, enter, backspace, esc,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
  gray_insert, gray_delete, gray_home, gray_end, gray_page_up, gray_page_down,
  gray_up, gray_down, gray_left, gray_right,
  pad_7, pad_8, pad_9, pad_4, pad_5, pad_6, pad_1, pad_2, pad_3, pad_0, pad_dot,
  pad_star, pad_minus, pad_plus, pad_slash, pad_enter,
  print_screen, pause,
  caps_lock, num_lock, scroll_lock,
  left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt,
  // clang-format on
  count
};

// Modifier bits of a keystroke. The BIOS gives Alt priority over Ctrl over Shift.
// AltGr selects a layout's third level; the BIOS alone knows no such key, so
// without a layout it adds nothing to the word.
enum KeyModifier : unsigned {
  mod_none = 0,
  mod_shift = 1,
  mod_ctrl = 2,
  mod_alt = 4,
  mod_altgr = 8,
};

// Shift-state byte (0040:0017), as INT 16h function 02h returns it.
enum ShiftFlag : std::uint8_t {
  shift_right = 0x01,
  shift_left = 0x02,
  shift_ctrl = 0x04,
  shift_alt = 0x08,
  shift_scroll_lock = 0x10,
  shift_num_lock = 0x20,
  shift_caps_lock = 0x40,
  shift_insert = 0x80,
};

struct PcKeyInfo {
  PcKey key;
  std::string_view name;   // as the keystroke tables write it ("A", "Gray Up", "Pad Enter")
  std::uint8_t scan;       // set-1 make code, 0 for none
  bool e0;                 // the make code comes after E0h
  char plain;              // US layout, unshifted; 0 when the key types nothing
  char shifted;            // US layout, with Shift
  std::uint8_t shift_bit;  // ShiftFlag a modifier key holds while down, else 0
  std::uint8_t lock_bit;   // ShiftFlag a lock key toggles, else 0
};

// The row of a key; PcKey::none (and anything out of range) gives an empty row.
const PcKeyInfo& pc_key_info(PcKey key);
// The key whose make code this is; PcKey::none when no key has it.
PcKey pc_key_for_scan(std::uint8_t scan, bool e0);

struct UsKeyFor {
  PcKey key;
  bool shifted;
};
// Which US-layout key types a character, and whether with Shift: the main
// block before the keypad, unshifted before shifted ('*' is Shift+8, '5' the
// digit row). Controls count: Tab, Enter (CR), Backspace, Esc.
std::optional<UsKeyFor> us_key_typing(char32_t c);

inline std::string_view pc_key_name(PcKey key) {
  return pc_key_info(key).name;
}
// Accepts the names of both keystroke tables ("Gray Del" and "Gray Delete",
// "PrtScr" and "PrintScreen", ...); PcKey::none when unknown.
PcKey pc_key_from_name(std::string_view name);
