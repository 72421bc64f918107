// The PC keyboard as the IBM enhanced keyboard BIOS sees it: the keys of the
// 101/102-key board, the word its INT 09h handler stores for each keystroke, and
// the keyboard buffer with the INT 16h read rules. Shared by every console.
#pragma once

#include <cstdint>
#include <deque>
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
enum KeyModifier : unsigned {
  mod_none = 0,
  mod_shift = 1,
  mod_ctrl = 2,
  mod_alt = 4,
};

// The key's name as the keystroke tables write it ("A", "Gray Up", "Pad Enter").
std::string_view pc_key_name(PcKey key);
// Accepts the names of both keystroke tables ("Gray Del" and "Gray Delete",
// "PrtScr" and "PrintScreen", ...); PcKey::none when unknown.
PcKey pc_key_from_name(std::string_view name);

// The word the enhanced INT 09h handler stores in the buffer for a keystroke,
// before any read rule: gray keys carry char E0h, enhanced-only keystrokes the
// fill-in char F0h, Pad Enter and Pad / scan E0h, Ctrl+Break 0000h. nullopt
// when the keystroke stores nothing (PrtScr, Pause, lock and modifier keys,
// Alt with a keypad digit).
std::optional<std::uint16_t> bios_stored_word(PcKey key, unsigned modifiers, bool num_lock,
                                              bool caps_lock);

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

// The BIOS keyboard buffer and shift state. Fed by a console, read through INT 16h.
class BiosKeyboard {
 public:
  // One keystroke of a PC key with modifiers: stores the table word (num and
  // caps lock from the shift byte); Ins toggles the insert bit; Ctrl+Break
  // flushes the buffer and stores 0000h.
  void press(PcKey key, unsigned modifiers);
  // A word exactly as INT 09h would store it (typed text, composed characters).
  void store(std::uint16_t word);
  void ctrl_break();
  void flush() { buffer_.clear(); }
  bool empty() const { return buffer_.empty(); }
  std::size_t size() const { return buffer_.size(); }

  // Functions 01h (enhanced false) / 11h (enhanced true): is a keystroke
  // waiting, and which; the keystroke stays. 01h discards, while it peeks, the
  // words that 00h would drop.
  bool check(bool enhanced, std::uint16_t& ax);
  // Functions 00h / 10h without the wait: the next keystroke by that
  // function's rules, removed; nullopt when the buffer holds none.
  std::optional<std::uint16_t> read(bool enhanced);

  std::uint8_t shift_flags() const { return shift_; }  // function 02h
  std::uint16_t extended_shift_flags() const {         // function 12h
    return static_cast<std::uint16_t>(extended_ << 8 | shift_);
  }
  void set_shift_flags(std::uint8_t flags) { shift_ = flags; }
  void set_extended_shift_flags(std::uint8_t flags) { extended_ = flags; }
  void set_shift_bits(std::uint8_t mask, bool on) {
    shift_ = static_cast<std::uint8_t>(on ? shift_ | mask : shift_ & ~mask);
  }

 private:
  std::deque<std::uint16_t> buffer_;
  std::uint8_t shift_ = 0;
  std::uint8_t extended_ = 0;
};

// The read rules on one stored word. Function 10h/11h: clears a fill-in char.
std::uint16_t enhanced_read_rule(std::uint16_t stored);
// Function 00h/01h: converts or drops (nullopt) the word.
std::optional<std::uint16_t> standard_read_rule(std::uint16_t stored);
