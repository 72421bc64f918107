// The PC keyboard as the IBM enhanced keyboard BIOS sees it: the keys of the
// 101/102-key board, the word its INT 09h handler stores for each keystroke, and
// the keyboard buffer with the INT 16h read rules. Shared by every console.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "ui/console/pc_keys.h"

// The word the enhanced INT 09h handler stores in the buffer for a keystroke,
// before any read rule: gray keys carry char E0h, enhanced-only keystrokes the
// fill-in char F0h, Pad Enter and Pad / scan E0h, Ctrl+Break 0000h. nullopt
// when the keystroke stores nothing (PrtScr, Pause, lock and modifier keys,
// Alt with a keypad digit).
std::optional<std::uint16_t> bios_stored_word(PcKey key, unsigned modifiers, bool num_lock,
                                              bool caps_lock);

// The BIOS keyboard buffer and shift state, read through INT 16h. Only the DOS
// keyboard (dos_keyboard.h) puts keystrokes in: no key source can store a word
// past the rules that make it.
class BiosKeyboard {
 public:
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
  friend class DosKeyboard;
  // A word as INT 09h stores it: Ins toggles the insert bit, 0000h is
  // Ctrl+Break (the buffer flushed first).
  void store_keystroke(std::uint16_t word);
  void ctrl_break();

  std::deque<std::uint16_t> buffer_;
  std::uint8_t shift_ = 0;
  std::uint8_t extended_ = 0;
};

// The read rules on one stored word. Function 10h/11h: clears a fill-in char.
std::uint16_t enhanced_read_rule(std::uint16_t stored);
// Function 00h/01h: converts or drops (nullopt) the word.
std::optional<std::uint16_t> standard_read_rule(std::uint16_t stored);
