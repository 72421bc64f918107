// The PC keyboard as the IBM enhanced keyboard BIOS sees it: the keys of the
// 101/102-key board, the word its INT 09h handler stores for each keystroke, and
// the keyboard buffer with the INT 16h read rules. Shared by every console.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "ui/console/key_event.h"
#include "ui/console/pc_keys.h"

// The word the enhanced INT 09h handler stores in the buffer for a keystroke,
// before any read rule: gray keys carry char E0h, enhanced-only keystrokes the
// fill-in char F0h, Pad Enter and Pad / scan E0h, Ctrl+Break 0000h. nullopt
// when the keystroke stores nothing (PrtScr, Pause, lock and modifier keys,
// Alt with a keypad digit).
std::optional<std::uint16_t> bios_stored_word(PcKey key, unsigned modifiers, bool num_lock,
                                              bool caps_lock);

// The word INT 09h stores for a key event, given the lock bits of the shift
// byte; nullopt when nothing is stored (a release, a modifier or lock key,
// typed text with no code page 437 character). Typed text keeps its character
// and takes the scan code of its key, or of the US key that types it, or 0
// when none does (as Alt+keypad entry gives).
std::optional<std::uint16_t> keystroke_word(const KeyEvent& event, std::uint8_t shift_flags);

// The BIOS keyboard buffer and shift state. Fed by a console, read through INT 16h.
class BiosKeyboard {
 public:
  // One keystroke of a PC key with modifiers: stores the table word (num and
  // caps lock from the shift byte); Ins toggles the insert bit; Ctrl+Break
  // flushes the buffer and stores 0000h.
  void press(PcKey key, unsigned modifiers);
  // One key event, whole: a press stores keystroke_word (Ins toggles the
  // insert bit, a word 0000h is Ctrl+Break), a modifier key sets its shift bit,
  // a lock key toggles its lock bit; a release only clears a modifier key's bit.
  void key(const KeyEvent& event);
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
  void store_keystroke(std::uint16_t word);

  std::deque<std::uint16_t> buffer_;
  std::uint8_t shift_ = 0;
  std::uint8_t extended_ = 0;
};

// The read rules on one stored word. Function 10h/11h: clears a fill-in char.
std::uint16_t enhanced_read_rule(std::uint16_t stored);
// Function 00h/01h: converts or drops (nullopt) the word.
std::optional<std::uint16_t> standard_read_rule(std::uint16_t stored);
