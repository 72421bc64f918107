// Key records to key events: the record's scan code and extended flag name the
// physical PC key; its character is what the host's layout typed, which the
// DOS keyboard weighs against the DOS layout.
#include "ui/console/win32_keys.h"

#include <algorithm>
#include <span>

namespace {

constexpr std::uint16_t scan_left_shift = 0x2A;
constexpr std::uint16_t scan_right_shift = 0x36;
constexpr std::uint32_t win_ctrl = win_left_ctrl | win_right_ctrl;
constexpr std::uint32_t win_alt = win_left_alt | win_right_alt;
// The most keystrokes one record stands for: a repeat count is the host's
// auto-repeat, never more than a few, and a terminal's bytes are not trusted.
constexpr unsigned max_repeat = 32;

// Virtual keys that name a key better than its scan code does: Pause and
// NumLock share make code 45h, PrtScr comes with Pad *'s 37h.
PcKey key_of(const Win32KeyRecord& r) {
  switch (r.virtual_key_code) {
    case win_vk_pause:
      return PcKey::pause;
    case win_vk_capital:
      return PcKey::caps_lock;
    case win_vk_snapshot:
      return PcKey::print_screen;
    case win_vk_numlock:
      return PcKey::num_lock;
    case win_vk_scroll:
      return PcKey::scroll_lock;
    default:
      break;
  }
  return r.virtual_scan_code > 0xFF
             ? PcKey::none
             : pc_key_for_scan(static_cast<std::uint8_t>(r.virtual_scan_code),
                               (r.control_key_state & win_enhanced) != 0);
}

unsigned modifiers_of(std::uint32_t state) {
  unsigned m = mod_none;
  if (state & win_shift)
    m |= mod_shift;
  if (state & win_ctrl)
    m |= mod_ctrl;
  if (state & win_alt)
    m |= mod_alt;
  return m;
}

// Control-state bits and the shift-byte bits they set.
struct StateBit {
  std::uint32_t state;
  std::uint8_t flag;
};
constexpr StateBit shift_byte_bits[] = {
    {win_ctrl, shift_ctrl},
    {win_alt, shift_alt},
    {win_scroll_lock, shift_scroll_lock},
    {win_num_lock, shift_num_lock},
    {win_caps_lock, shift_caps_lock},
};
// Function 12h's AH: left Ctrl and Alt (bits 0, 1), right Ctrl and Alt (2, 3).
constexpr StateBit extended_byte_bits[] = {
    {win_left_ctrl, 0x01},
    {win_left_alt, 0x02},
    {win_right_ctrl, 0x04},
    {win_right_alt, 0x08},
};

std::uint8_t flags_of(std::uint32_t state, std::span<const StateBit> bits) {
  std::uint8_t flags = 0;
  for (const StateBit& bit : bits) {
    if (state & bit.state)
      flags |= bit.flag;
  }
  return flags;
}

bool is_keypad_digit_or_dot(PcKey key) {
  return key >= PcKey::pad_7 && key <= PcKey::pad_dot;
}

bool is_main_block(PcKey key) {
  return key >= PcKey::a && key <= PcKey::space;
}

// The key event of a key-down.
KeyEvent key_event(const Win32KeyRecord& r, PcKey key, const DosLayout* layout) {
  const std::uint32_t state = r.control_key_state;
  unsigned modifiers = modifiers_of(state);
  if (layout != nullptr && find_dos_key(*layout, key) != nullptr) {
    // The key and the modifiers are the keyboard's own, and the layout's table
    // gives DOS's word for them, whatever the Windows layout types: right Alt
    // is AltGr, with the left Ctrl Windows adds to it, as under KEYB.
    if (state & win_right_alt)
      modifiers = (modifiers & mod_shift) | mod_altgr;
    return KeyEvent{key, modifiers, 0, false, true};
  }
  const bool ctrl = (modifiers & mod_ctrl) != 0, alt = (modifiers & mod_alt) != 0;
  const char32_t c = r.unicode_char;
  const bool typed = c >= 0x20 && c != 0x7F && !(c >= 0xD800 && c <= 0xDFFF);
  char32_t text = 0;
  if (typed && ctrl == alt) {
    // Ctrl and Alt together that type are AltGr: the character counts.
    text = c;
    if (ctrl)
      modifiers = (modifiers & mod_shift) | mod_altgr;
  } else if ((ctrl || alt) && is_main_block(key)) {
    // Ctrl or Alt leave no character: the letter or digit the layout has on
    // the key, from the virtual key, which follows the layout.
    const std::uint16_t vk = r.virtual_key_code;
    if (vk >= 'A' && vk <= 'Z')
      text = (modifiers & mod_shift) ? vk : vk + ('a' - 'A');
    else if (vk >= '0' && vk <= '9' && !(modifiers & mod_shift))
      text = vk;
  }
  // With NumLock on, Shift turns the keypad into cursor keys; the console
  // lets Shift go for that key alone, and the key types nothing.
  if (c == 0 && !ctrl && !alt && (state & win_num_lock) && !(state & win_enhanced) &&
      is_keypad_digit_or_dot(key))
    modifiers |= mod_shift;
  return KeyEvent{key, modifiers, text, false, true};
}

}  // namespace

bool win32_is_ctrl_break(const Win32KeyRecord& r) {
  const std::uint32_t state = r.control_key_state;
  return r.key_down &&
         (r.virtual_key_code == win_vk_cancel ||
          (r.virtual_key_code == win_vk_c && (state & win_ctrl) && !(state & win_alt)));
}

void apply_win32_shift_state(const Win32KeyRecord& r, DosKeyboard& keyboard) {
  const std::uint32_t state = r.control_key_state;
  std::uint8_t sides = keyboard.shift_flags() & (shift_left | shift_right);
  if (r.virtual_key_code == win_vk_shift) {
    const std::uint8_t side = r.virtual_scan_code == scan_right_shift  ? shift_right
                              : r.virtual_scan_code == scan_left_shift ? shift_left
                                                                       : 0;
    sides = static_cast<std::uint8_t>(r.key_down ? sides | side : sides & ~side);
  }
  if ((state & win_shift) == 0)
    sides = 0;
  keyboard.shift_state(static_cast<std::uint8_t>(~shift_insert),
                       sides | flags_of(state, shift_byte_bits));

  // Locks held (bits 6-4) follow the lock keys' downs and ups.
  std::uint8_t extended = keyboard.extended_shift_flags() & 0x70;
  const auto held = [&](std::uint16_t vk, std::uint8_t bit) {
    if (r.virtual_key_code == vk)
      extended = static_cast<std::uint8_t>(r.key_down ? extended | bit : extended & ~bit);
  };
  held(win_vk_scroll, 0x10);
  held(win_vk_numlock, 0x20);
  held(win_vk_capital, 0x40);
  extended |= flags_of(state, extended_byte_bits);
  keyboard.extended_shift_state(extended);
}

void apply_win32_record(const Win32KeyRecord& r, DosKeyboard& keyboard) {
  // The shift byte first: Alt's release ends an Alt+keypad entry.
  apply_win32_shift_state(r, keyboard);
  if (!r.key_down)
    return;
  if (win32_is_ctrl_break(r)) {
    keyboard.ctrl_break();
    return;
  }
  const PcKey key = key_of(r);
  const PcKeyInfo& info = pc_key_info(key);
  // The control state already holds what modifier and lock keys change.
  if (info.shift_bit != 0 || info.lock_bit != 0)
    return;
  const KeyEvent event = key_event(r, key, keyboard.layout());
  if (event.key == PcKey::none && event.text == 0)
    return;
  const unsigned times = std::clamp<unsigned>(r.repeat_count, 1, max_repeat);
  for (unsigned i = 0; i < times; ++i)
    keyboard.key(event);
}
