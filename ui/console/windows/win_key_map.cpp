// Key records to BIOS keystrokes: the record's scan code and extended flag
// name the physical PC key; the layout's character decides only what typed
// text stores.
#include "ui/console/windows/win_key_map.h"

#include <optional>

namespace {

// Virtual keys named by the console for the keys whose scan codes it gives
// differently from the PC (NumLock with the extended flag, Pause without).
constexpr std::uint16_t vk_capital = 0x14;
constexpr std::uint16_t vk_snapshot = 0x2C;
constexpr std::uint16_t vk_c = 0x43;
constexpr std::uint16_t vk_numlock = 0x90;
constexpr std::uint16_t vk_scroll = 0x91;

constexpr std::uint16_t scan_left_shift = 0x2A;
constexpr std::uint16_t scan_right_shift = 0x36;

PcKey physical_key(const WinKeyRecord& r) {
  switch (r.virtual_key) {
    case win_vk_pause:
      return PcKey::pause;
    case vk_numlock:
      return PcKey::num_lock;
    case vk_snapshot:
      return PcKey::print_screen;
    default:
      break;
  }
  return r.scan > 0xFF ? PcKey::none
                       : pc_key_for_scan(static_cast<std::uint8_t>(r.scan),
                                         (r.control_state & win_enhanced) != 0);
}

// The keypad digit of a key the BIOS adds to an Alt code: the keypad's
// own digit keys (what NumLock makes them type), whatever NumLock says.
std::optional<unsigned> alt_code_digit(PcKey key) {
  const char digit = pc_key_info(key).plain;
  if (key < PcKey::pad_7 || key > PcKey::pad_0 || digit < '0' || digit > '9')
    return std::nullopt;
  return static_cast<unsigned>(digit - '0');
}

bool is_modifier_or_lock(PcKey key) {
  const PcKeyInfo& info = pc_key_info(key);
  return info.shift_bit != 0 || info.lock_bit != 0;
}

unsigned modifiers_of(std::uint32_t state) {
  unsigned m = mod_none;
  if (state & win_shift)
    m |= mod_shift;
  if (state & (win_left_ctrl | win_right_ctrl))
    m |= mod_ctrl;
  if (state & (win_left_alt | win_right_alt))
    m |= mod_alt;
  return m;
}

bool is_keypad_digit(PcKey key) {
  return alt_code_digit(key).has_value() || key == PcKey::pad_dot;
}

bool is_letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

void WinKeyMap::apply(const WinKeyRecord& r, BiosKeyboard& keyboard) {
  const PcKey key = physical_key(r);
  const std::uint32_t state = r.control_state;

  // The shift byte follows every record, key-ups included. The console has
  // one Shift bit; the sides come from the Shift keys' own scan codes.
  if (r.virtual_key == win_vk_shift) {
    if (r.scan == scan_right_shift)
      right_shift_ = r.down;
    else if (r.scan == scan_left_shift)
      left_shift_ = r.down;
  }
  if ((state & win_shift) == 0)
    left_shift_ = right_shift_ = false;
  std::uint8_t flags = keyboard.shift_flags() & shift_insert;
  if (right_shift_)
    flags |= shift_right;
  if (left_shift_)
    flags |= shift_left;
  if (state & (win_left_ctrl | win_right_ctrl))
    flags |= shift_ctrl;
  if (state & (win_left_alt | win_right_alt))
    flags |= shift_alt;
  if (state & win_scroll_lock)
    flags |= shift_scroll_lock;
  if (state & win_num_lock)
    flags |= shift_num_lock;
  if (state & win_caps_lock)
    flags |= shift_caps_lock;
  keyboard.set_shift_flags(flags);

  std::uint8_t extended = keyboard.extended_shift_flags() >> 8 & 0x70;  // locks held
  const auto held = [&](std::uint16_t vk, std::uint8_t bit) {
    if (r.virtual_key == vk)
      extended = static_cast<std::uint8_t>(r.down ? extended | bit : extended & ~bit);
  };
  held(vk_scroll, 0x10);
  held(vk_numlock, 0x20);
  held(vk_capital, 0x40);
  if (state & win_left_ctrl)
    extended |= 0x01;
  if (state & win_left_alt)
    extended |= 0x02;
  if (state & win_right_ctrl)
    extended |= 0x04;
  if (state & win_right_alt)
    extended |= 0x08;
  keyboard.set_extended_shift_flags(extended);

  // Alt let go ends an Alt code: its value, modulo 256, as a character alone.
  if (r.virtual_key == win_vk_menu) {
    if (!r.down && composing_ && composed_ % 256 != 0)
      keyboard.store(static_cast<std::uint16_t>(composed_ % 256));
    composing_ = false;
    composed_ = 0;
  }
  if (!r.down)
    return;
  // Ctrl+Break by its virtual key: wine gives it NumLock's scan code.
  if (r.virtual_key == win_vk_cancel ||
      (r.virtual_key == vk_c && (state & (win_left_ctrl | win_right_ctrl)) &&
       !(state & (win_left_alt | win_right_alt)))) {
    keyboard.ctrl_break();
    return;
  }
  if (is_modifier_or_lock(key))
    return;

  const unsigned modifiers = modifiers_of(state);
  if ((modifiers & mod_alt) && !(modifiers & mod_ctrl)) {
    if (const auto digit = alt_code_digit(key)) {
      composing_ = true;
      composed_ = composed_ * 10 + *digit;
      return;
    }
  }

  if (const auto event = key_event(r, key, modifiers))
    keyboard.key(*event);
}

std::optional<KeyEvent> WinKeyMap::key_event(const WinKeyRecord& r, PcKey key, unsigned modifiers) {
  const char32_t c = r.character;
  const bool ctrl = (modifiers & mod_ctrl) != 0, alt = (modifiers & mod_alt) != 0;
  // Typed text: what the layout made, unless Ctrl or Alt alone is held (then
  // the physical key counts). AltGr comes as Ctrl and Alt together, and types.
  if (c >= 0x20 && c != 0x7F && ctrl == alt) {
    // Letters take the key that carries them on a US board, as DOS gives
    // them; everything else the physical key, with the layout's character.
    if (is_letter(c))
      key = us_key_typing(c)->key;
    return KeyEvent{key, modifiers & mod_shift, c, false};
  }
  // Ctrl with a letter: the letter the layout put on the key.
  if (ctrl && !alt && c >= 0x01 && c <= 0x1A && key >= PcKey::a && key <= PcKey::z)
    return KeyEvent{us_key_typing(c + 0x60)->key, modifiers, 0, false};
  if (key == PcKey::none)
    return std::nullopt;
  // With NumLock on, Shift turns the keypad into cursor keys; the console
  // lets Shift go for that key alone, and the key types nothing.
  if (c == 0 && !ctrl && !alt && (r.control_state & win_num_lock) && is_keypad_digit(key))
    modifiers |= mod_shift;
  return KeyEvent{key, modifiers, c < 0x20 || c == 0x7F ? 0 : c, false};
}
