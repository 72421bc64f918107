// The keyboard of a PC running DOS: what the BIOS keyboard handler, with the
// DOS layout KEYB loaded, stores for each key event. Every key source (the
// terminal's decoder and its layout map, the Windows console's records, the
// scripted console of the tests) feeds this one class, and it is the only
// way into the BIOS keyboard buffer. Pure: no host, no platform header.
#pragma once

#include <cstdint>
#include <optional>

#include "ui/console/bios_keyboard.h"
#include "ui/console/dos_layout.h"
#include "ui/console/key_event.h"

// The word a key press stores, given the shift byte (its lock bits) and the
// DOS layout (nullptr: no KEYB, the US keyboard). nullopt when nothing is
// stored. Without a layout the rules are those DOS follows under any layout:
// - no character (function and cursor keys, or the source cannot say): the
//   BIOS word of the key with its modifiers;
// - Alt: the physical key's BIOS word, whatever the layout types on it;
// - an ASCII letter: the scan code of the US key that carries it, with Ctrl
//   that key's control word;
// - Ctrl on another character: the BIOS word where the key types that
//   character on the US layout too, else the control character the character's
//   US key gives, on the physical key;
// - any other character: the key's scan code with the character in code page
//   437 (character 0 where 437 has none: the euro sign), scan 0 when no key is
//   known (as Alt+keypad entry gives).
// With a layout, a physical key its table holds gives the table's word at the
// level the modifiers select (CapsLock on: the table's CapsLock columns, which
// KEYB sets per key; without a layout CapsLock shifts letters only); a typed
// character the table has elsewhere on that key, or as a dead key's
// composition with it, gives that word; a character the table does not give
// on that key follows the rules above. An event that names its level
// (KeyEvent::level) gets the table's word at that level.
std::optional<std::uint16_t> dos_stored_word(const KeyEvent& event, std::uint8_t shift_flags,
                                             const DosLayout* layout = nullptr);

class DosKeyboard {
 public:
  explicit DosKeyboard(BiosKeyboard& bios) : bios_(bios) {}
  DosKeyboard(const DosKeyboard&) = delete;
  DosKeyboard& operator=(const DosKeyboard&) = delete;

  void set_layout(const DosLayout* layout) { layout_ = layout; }
  const DosLayout* layout() const { return layout_; }

  // One key event. A press stores dos_stored_word (Ins toggles the insert
  // bit, a word 0000h is Ctrl+Break); a modifier key sets its shift bit while
  // down; a lock key toggles its lock. While the shift byte holds Alt, keypad
  // digits add up to a character that Alt's release stores (value mod 256,
  // nothing for 0). A dead key of the layout, pressed with no character
  // typed, stores nothing and composes with the next key; a key it does not
  // compose with, one the table lacks too (F12, cursor keys), stores the
  // accent first, all with the physical key's scan code (dos_layout.h).
  void key(const KeyEvent& event);
  // A press and its release, as a keyboard gives them.
  void press(PcKey key, unsigned modifiers = mod_none);
  // The shift state a source reports: the bits in mask take their values from
  // flags, then the bits in toggle flip.
  void shift_state(std::uint8_t mask, std::uint8_t flags, std::uint8_t toggle = 0);
  // The enhanced keyboard's second shift byte (INT 16h function 12h, AH).
  void extended_shift_state(std::uint8_t flags) { bios_.set_extended_shift_flags(flags); }
  // Ctrl+Break: the buffer flushed, 0000h stored.
  void ctrl_break();

  std::uint8_t shift_flags() const { return bios_.shift_flags(); }
  std::uint8_t extended_shift_flags() const { return bios_.extended_shift_flags() >> 8; }

 private:
  void store(std::uint16_t word);
  void end_alt_entry();

  BiosKeyboard& bios_;
  const DosLayout* layout_ = nullptr;
  bool alt_entry_ = false;  // keypad digits typed with Alt held
  unsigned alt_value_ = 0;
  const DosDeadKey* dead_key_ = nullptr;  // pressed, waiting for the next key
};
