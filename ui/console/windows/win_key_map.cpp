// Key records to BIOS keystrokes: the record's scan code and extended flag
// name the physical PC key; the layout's character decides only what typed
// text stores.
#include "ui/console/windows/win_key_map.h"

#include <array>
#include <optional>

#include "ui/console/cp437.h"
#include "ui/console/key_code.h"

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

// Set-1 make codes without E0h.
constexpr std::array<PcKey, 0x59> plain_keys = [] {
  using enum PcKey;
  std::array<PcKey, 0x59> keys{};
  const PcKey in_order[] = {
      none,    esc,       digit_1,     digit_2,      digit_3,       digit_4,  digit_5,
      digit_6, digit_7,   digit_8,     digit_9,      digit_0,       minus,    equals,
      backspace, tab,     q,           w,            e,             r,        t,
      y,       u,         i,           o,            p,             left_bracket,
      right_bracket, enter, left_ctrl, a,            s,             d,        f,
      g,       h,         j,           k,            l,             semicolon, apostrophe,
      grave,   left_shift, backslash,  z,            x,             c,        v,
      b,       n,         m,           comma,        period,        slash,    right_shift,
      pad_star, left_alt, space,       caps_lock,    f1,            f2,       f3,
      f4,      f5,        f6,          f7,           f8,            f9,       f10,
      num_lock, scroll_lock, pad_7,    pad_8,        pad_9,         pad_minus, pad_4,
      pad_5,   pad_6,     pad_plus,    pad_1,        pad_2,         pad_3,    pad_0,
      pad_dot, none,      none,        extra_backslash, f11,        f12};
  for (std::size_t i = 0; i < std::size(in_order); ++i)
    keys[i] = in_order[i];
  return keys;
}();

// Set-1 make codes after E0h.
PcKey extended_key(std::uint16_t scan) {
  switch (scan) {
    case 0x1C: return PcKey::pad_enter;
    case 0x1D: return PcKey::right_ctrl;
    case 0x35: return PcKey::pad_slash;
    case 0x37: return PcKey::print_screen;
    case 0x38: return PcKey::right_alt;
    case 0x47: return PcKey::gray_home;
    case 0x48: return PcKey::gray_up;
    case 0x49: return PcKey::gray_page_up;
    case 0x4B: return PcKey::gray_left;
    case 0x4D: return PcKey::gray_right;
    case 0x4F: return PcKey::gray_end;
    case 0x50: return PcKey::gray_down;
    case 0x51: return PcKey::gray_page_down;
    case 0x52: return PcKey::gray_insert;
    case 0x53: return PcKey::gray_delete;
    default: return PcKey::none;
  }
}

PcKey physical_key(const WinKeyRecord& r) {
  switch (r.virtual_key) {
    case win_vk_pause: return PcKey::pause;
    case vk_numlock: return PcKey::num_lock;
    case vk_snapshot: return PcKey::print_screen;
    default: break;
  }
  if ((r.control_state & win_enhanced) != 0)
    return extended_key(r.scan);
  return r.scan < plain_keys.size() ? plain_keys[r.scan] : PcKey::none;
}

// The keypad digit of a key the BIOS adds to an Alt code: the keypad's
// own keys, whatever NumLock says.
std::optional<unsigned> alt_code_digit(PcKey key) {
  switch (key) {
    case PcKey::pad_0: return 0;
    case PcKey::pad_1: return 1;
    case PcKey::pad_2: return 2;
    case PcKey::pad_3: return 3;
    case PcKey::pad_4: return 4;
    case PcKey::pad_5: return 5;
    case PcKey::pad_6: return 6;
    case PcKey::pad_7: return 7;
    case PcKey::pad_8: return 8;
    case PcKey::pad_9: return 9;
    default: return std::nullopt;
  }
}

bool is_modifier_or_lock(PcKey key) {
  switch (key) {
    case PcKey::left_shift:
    case PcKey::right_shift:
    case PcKey::left_ctrl:
    case PcKey::right_ctrl:
    case PcKey::left_alt:
    case PcKey::right_alt:
    case PcKey::caps_lock:
    case PcKey::num_lock:
    case PcKey::scroll_lock:
      return true;
    default:
      return false;
  }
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

// The US key that types a letter, as DOS gives letters the scan code of the
// key that carries them on a US board.
PcKey us_letter_key(char32_t c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<PcKey>(static_cast<unsigned>(PcKey::a) + (c - 'a'));
  if (c >= 'A' && c <= 'Z')
    return static_cast<PcKey>(static_cast<unsigned>(PcKey::a) + (c - 'A'));
  return PcKey::none;
}

std::uint8_t scan_of(PcKey key) {
  for (std::size_t scan = 0; scan < plain_keys.size(); ++scan)
    if (plain_keys[scan] == key && key != PcKey::none)
      return static_cast<std::uint8_t>(scan);
  return 0;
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

  // Typed text: what the layout made, unless Ctrl or Alt alone is held
  // (then the physical key counts). AltGr comes as Ctrl and Alt together.
  const char32_t c = r.character;
  const bool ctrl_or_alt_alone =
      (modifiers & (mod_ctrl | mod_alt)) != 0 && (modifiers & (mod_ctrl | mod_alt)) != (mod_ctrl | mod_alt);
  if (c >= 0x20 && c != 0x7F && !ctrl_or_alt_alone) {
    const bool num = (flags & shift_num_lock) != 0, caps = (flags & shift_caps_lock) != 0;
    const unsigned plain = modifiers & mod_shift;
    if (key != PcKey::none) {
      const auto word = bios_stored_word(key, plain, num, caps);
      if (word && (*word & 0xFF) == c) {
        keyboard.press(key, plain);
        return;
      }
    }
    if (const PcKey letter = us_letter_key(c); letter != PcKey::none) {
      keyboard.store(make_key(scan_of(letter), static_cast<std::uint8_t>(c)));
      return;
    }
    if (const auto byte = unicode_to_cp437(c)) {
      keyboard.store(make_key(static_cast<std::uint8_t>(r.scan), *byte));
    }
    return;
  }
  // Ctrl with a letter: the letter the layout put on the key, as DOS does.
  if ((modifiers & mod_ctrl) && !(modifiers & mod_alt) && c >= 0x01 && c <= 0x1A &&
      key >= PcKey::a && key <= PcKey::z) {
    keyboard.press(us_letter_key(c + 0x60), modifiers);
    return;
  }
  if (key != PcKey::none)
    keyboard.press(key, modifiers);
}
