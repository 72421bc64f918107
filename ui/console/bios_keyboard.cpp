// The enhanced keyboard BIOS: which word a keystroke stores, and how INT 16h
// functions 00h/01h and 10h/11h read the buffer back.
#include "ui/console/bios_keyboard.h"

#include <array>
#include <utility>

namespace {

enum class NumLock : std::uint8_t { any, on, off };

struct StoredRow {
  PcKey key;
  unsigned modifier;  // one of mod_none, mod_shift, mod_ctrl, mod_alt
  NumLock num_lock;
  std::optional<std::uint16_t> word;
};

// Fill-in words (char F0h) are kept as stored, so the read rules below decide
// what each function sees.
constexpr StoredRow stored_rows[] = {
#include "ui/console/bios_key_table.inc"
};

// Canonical name first, then the other table's spelling.
struct KeyName {
  PcKey key;
  std::string_view name;
};
constexpr KeyName key_names[] = {
    {PcKey::a, "A"},
    {PcKey::b, "B"},
    {PcKey::c, "C"},
    {PcKey::d, "D"},
    {PcKey::e, "E"},
    {PcKey::f, "F"},
    {PcKey::g, "G"},
    {PcKey::h, "H"},
    {PcKey::i, "I"},
    {PcKey::j, "J"},
    {PcKey::k, "K"},
    {PcKey::l, "L"},
    {PcKey::m, "M"},
    {PcKey::n, "N"},
    {PcKey::o, "O"},
    {PcKey::p, "P"},
    {PcKey::q, "Q"},
    {PcKey::r, "R"},
    {PcKey::s, "S"},
    {PcKey::t, "T"},
    {PcKey::u, "U"},
    {PcKey::v, "V"},
    {PcKey::w, "W"},
    {PcKey::x, "X"},
    {PcKey::y, "Y"},
    {PcKey::z, "Z"},
    {PcKey::digit_1, "1"},
    {PcKey::digit_2, "2"},
    {PcKey::digit_3, "3"},
    {PcKey::digit_4, "4"},
    {PcKey::digit_5, "5"},
    {PcKey::digit_6, "6"},
    {PcKey::digit_7, "7"},
    {PcKey::digit_8, "8"},
    {PcKey::digit_9, "9"},
    {PcKey::digit_0, "0"},
    {PcKey::grave, "`"},
    {PcKey::minus, "-"},
    {PcKey::equals, "="},
    {PcKey::left_bracket, "["},
    {PcKey::right_bracket, "]"},
    {PcKey::backslash, "\\"},
    {PcKey::semicolon, ";"},
    {PcKey::apostrophe, "'"},
    {PcKey::comma, ","},
    {PcKey::period, "."},
    {PcKey::slash, "/"},
    {PcKey::extra_backslash, "Extra \\ (102-key)"},
    {PcKey::space, "Space"},
    {PcKey::tab, "Tab"},
    {PcKey::enter, "Enter"},
    {PcKey::backspace, "Backspace"},
    {PcKey::esc, "Esc"},
    {PcKey::f1, "F1"},
    {PcKey::f2, "F2"},
    {PcKey::f3, "F3"},
    {PcKey::f4, "F4"},
    {PcKey::f5, "F5"},
    {PcKey::f6, "F6"},
    {PcKey::f7, "F7"},
    {PcKey::f8, "F8"},
    {PcKey::f9, "F9"},
    {PcKey::f10, "F10"},
    {PcKey::f11, "F11"},
    {PcKey::f12, "F12"},
    {PcKey::gray_insert, "Gray Insert"},
    {PcKey::gray_insert, "Gray Ins"},
    {PcKey::gray_delete, "Gray Delete"},
    {PcKey::gray_delete, "Gray Del"},
    {PcKey::gray_home, "Gray Home"},
    {PcKey::gray_end, "Gray End"},
    {PcKey::gray_page_up, "Gray PgUp"},
    {PcKey::gray_page_down, "Gray PgDn"},
    {PcKey::gray_up, "Gray Up"},
    {PcKey::gray_down, "Gray Down"},
    {PcKey::gray_left, "Gray Left"},
    {PcKey::gray_right, "Gray Right"},
    {PcKey::pad_7, "Pad 7"},
    {PcKey::pad_8, "Pad 8"},
    {PcKey::pad_9, "Pad 9"},
    {PcKey::pad_4, "Pad 4"},
    {PcKey::pad_5, "Pad 5"},
    {PcKey::pad_6, "Pad 6"},
    {PcKey::pad_1, "Pad 1"},
    {PcKey::pad_2, "Pad 2"},
    {PcKey::pad_3, "Pad 3"},
    {PcKey::pad_0, "Pad 0"},
    {PcKey::pad_dot, "Pad ."},
    {PcKey::pad_star, "Pad *"},
    {PcKey::pad_minus, "Pad -"},
    {PcKey::pad_plus, "Pad +"},
    {PcKey::pad_slash, "Pad /"},
    {PcKey::pad_enter, "Pad Enter"},
    {PcKey::print_screen, "PrintScreen"},
    {PcKey::print_screen, "PrtScr"},
    {PcKey::pause, "Pause"},
    {PcKey::caps_lock, "CapsLock"},
    {PcKey::num_lock, "NumLock"},
    {PcKey::scroll_lock, "ScrollLock"},
    {PcKey::left_shift, "Left Shift"},
    {PcKey::right_shift, "Right Shift"},
    {PcKey::left_ctrl, "Left Ctrl"},
    {PcKey::right_ctrl, "Right Ctrl"},
    {PcKey::left_alt, "Left Alt"},
    {PcKey::right_alt, "Right Alt"},
};

constexpr bool is_letter(PcKey key) {
  return key >= PcKey::a && key <= PcKey::z;
}

// The one modifier the BIOS acts on: Alt, else Ctrl, else Shift.
constexpr unsigned effective_modifier(unsigned modifiers) {
  if (modifiers & mod_alt)
    return mod_alt;
  if (modifiers & mod_ctrl)
    return mod_ctrl;
  if (modifiers & mod_shift)
    return mod_shift;
  return mod_none;
}

constexpr std::uint8_t char_of(std::uint16_t word) {
  return word & 0xFF;
}
constexpr std::uint8_t scan_of(std::uint16_t word) {
  return word >> 8;
}

}  // namespace

std::string_view pc_key_name(PcKey key) {
  for (const KeyName& entry : key_names) {
    if (entry.key == key)
      return entry.name;
  }
  return {};
}

PcKey pc_key_from_name(std::string_view name) {
  for (const KeyName& entry : key_names) {
    if (entry.name == name)
      return entry.key;
  }
  return PcKey::none;
}

std::optional<std::uint16_t> bios_stored_word(PcKey key, unsigned modifiers, bool num_lock,
                                              bool caps_lock) {
  unsigned modifier = effective_modifier(modifiers);
  // CapsLock swaps the plain and shifted rows of letters, nothing else.
  if (caps_lock && is_letter(key)) {
    if (modifier == mod_none) {
      modifier = mod_shift;
    } else if (modifier == mod_shift) {
      modifier = mod_none;
    }
  }
  NumLock state = num_lock ? NumLock::on : NumLock::off;
  for (const StoredRow& row : stored_rows) {
    if (row.key == key && row.modifier == modifier &&
        (row.num_lock == NumLock::any || row.num_lock == state)) {
      return row.word;
    }
  }
  return std::nullopt;
}

std::uint16_t enhanced_read_rule(std::uint16_t stored) {
  if (char_of(stored) == 0xF0 && scan_of(stored) != 0)
    return stored & 0xFF00;
  return stored;
}

std::optional<std::uint16_t> standard_read_rule(std::uint16_t stored) {
  std::uint8_t scan = scan_of(stored);
  std::uint8_t character = char_of(stored);
  if (scan == 0xE0)
    scan = (character == 0x0D || character == 0x0A) ? 0x1C : 0x35;
  if (scan > 0x84)
    return std::nullopt;
  if (character == 0xF0 && scan != 0)
    return std::nullopt;
  if (character == 0xE0 && scan != 0)
    character = 0;
  return static_cast<std::uint16_t>(scan << 8 | character);
}

void BiosKeyboard::press(PcKey key, unsigned modifiers) {
  switch (key) {
    case PcKey::caps_lock:
      shift_ ^= shift_caps_lock;
      return;
    case PcKey::num_lock:
      shift_ ^= shift_num_lock;
      return;
    case PcKey::scroll_lock:
      shift_ ^= shift_scroll_lock;
      return;
    default:
      break;
  }
  std::optional<std::uint16_t> word = bios_stored_word(
      key, modifiers, (shift_ & shift_num_lock) != 0, (shift_ & shift_caps_lock) != 0);
  if (!word)
    return;
  if (*word == 0x0000) {
    ctrl_break();
    return;
  }
  // Gray Ins and Pad 0 acting as Ins (plain or Shift) flip the insert state; the
  // keystroke is still stored.
  if (*word == 0x52E0 || *word == 0x5200)
    shift_ ^= shift_insert;
  buffer_.push_back(*word);
}

void BiosKeyboard::store(std::uint16_t word) {
  buffer_.push_back(word);
}

void BiosKeyboard::ctrl_break() {
  buffer_.clear();
  buffer_.push_back(0x0000);
}

bool BiosKeyboard::check(bool enhanced, std::uint16_t& ax) {
  if (enhanced) {
    if (buffer_.empty())
      return false;
    ax = enhanced_read_rule(buffer_.front());
    return true;
  }
  // 01h throws away what 00h would drop, so a peek can consume keystrokes.
  while (!buffer_.empty()) {
    if (std::optional<std::uint16_t> word = standard_read_rule(buffer_.front())) {
      ax = *word;
      return true;
    }
    buffer_.pop_front();
  }
  return false;
}

std::optional<std::uint16_t> BiosKeyboard::read(bool enhanced) {
  std::uint16_t ax = 0;
  if (!check(enhanced, ax))
    return std::nullopt;
  buffer_.pop_front();
  return ax;
}
