// The DOS keyboard: a key event to the word the BIOS buffer gets, by the rules
// DOS follows under every layout (measured against an emulated PC with the US,
// German and French layouts), or from the layout's own table.
#include "ui/console/dos_keyboard.h"

#include <array>

#include "ui/console/cp437.h"
#include "ui/console/key_code.h"

namespace {

bool ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

constexpr std::uint8_t char_of(std::uint16_t word) {
  return word & 0xFF;
}
constexpr std::uint8_t scan_of(std::uint16_t word) {
  return word >> 8;
}

// Controls are keys, not text: Enter's CR is the Enter keystroke.
char32_t typed_text(const KeyEvent& event) {
  return event.text < 0x20 || event.text == 0x7F ? 0 : event.text;
}

// The rules without a layout table.
std::optional<std::uint16_t> bios_rules_word(const KeyEvent& event, std::uint8_t shift_flags) {
  const bool num_lock = shift_flags & shift_num_lock;
  const bool caps_lock = shift_flags & shift_caps_lock;
  const char32_t text = typed_text(event);
  PcKey key = event.key;
  unsigned modifiers = event.modifiers & ~mod_altgr;
  if (text == 0)
    return bios_stored_word(key, modifiers, num_lock, caps_lock);
  const std::optional<UsKeyFor> us = us_key_typing(text);
  if (key == PcKey::none) {
    // A character with no key named: the US key that types it, else the
    // character alone, as Alt+keypad entry gives it.
    if (!us) {
      const std::optional<std::uint8_t> byte = unicode_to_cp437(text);
      return byte ? std::optional<std::uint16_t>(*byte) : std::nullopt;
    }
    key = us->key;
    modifiers = (modifiers & ~mod_shift) | (us->shifted ? mod_shift : mod_none);
  }
  if (modifiers & mod_alt)
    return bios_stored_word(key, modifiers, num_lock, caps_lock);
  if (ascii_letter(text)) {
    if (modifiers & mod_ctrl)
      return bios_stored_word(us->key, mod_ctrl, num_lock, caps_lock);
    return make_key(pc_key_info(us->key).scan, static_cast<std::uint8_t>(text));
  }
  const PcKeyInfo& info = pc_key_info(key);
  if (modifiers & mod_ctrl) {
    const bool as_us = text == static_cast<unsigned char>(info.plain) ||
                       text == static_cast<unsigned char>(info.shifted);
    if (us && !as_us)
      if (const std::optional<std::uint16_t> word = bios_stored_word(
              us->key, mod_ctrl | (us->shifted ? mod_shift : mod_none), num_lock, caps_lock))
        return make_key(info.scan, char_of(*word));
    return bios_stored_word(key, modifiers, num_lock, caps_lock);
  }
  // The key's own word where it types this character on the US layout (the
  // keypad's digits and operators keep theirs), else its scan code with the
  // layout's character.
  const std::uint8_t character = unicode_to_cp437(text).value_or(0);
  const std::optional<std::uint16_t> table =
      bios_stored_word(key, modifiers & mod_shift, num_lock, caps_lock);
  if (table && character != 0 && char_of(*table) == character)
    return table;
  return make_key(table ? scan_of(*table) : info.scan, character);
}

// ---------------------------------------------------------------------------
// The layout's table.

constexpr std::array<DosLevel, 4> character_levels = {DosLevel::plain, DosLevel::shift,
                                                      DosLevel::altgr, DosLevel::shift_altgr};

std::uint16_t word_at(const DosKeyRow& row, DosLevel level) {
  return row.word[static_cast<std::size_t>(level)];
}

// The level the modifiers select. With CapsLock on, KEYB's own CapsLock
// columns: which keys it shifts, and to what, is the layout's (French shifts
// the digit row, Swiss German gives capital umlauts on its accented keys).
DosLevel level_of(unsigned modifiers, bool caps) {
  if (modifiers & mod_alt)
    return DosLevel::alt;
  if (modifiers & mod_ctrl)
    return DosLevel::ctrl;
  const bool shift = (modifiers & mod_shift) != 0;
  if (modifiers & mod_altgr)
    return shift ? DosLevel::shift_altgr : DosLevel::altgr;
  if (caps)
    return shift ? DosLevel::shift_caps : DosLevel::caps;
  return shift ? DosLevel::shift : DosLevel::plain;
}

// The level the event selects; a source that names the level has applied
// CapsLock already.
DosLevel event_level(const KeyEvent& event, std::uint8_t shift_flags) {
  return level_of(event.modifiers, (shift_flags & shift_caps_lock) && !event.level);
}

bool is_caps_level(DosLevel level) {
  return level == DosLevel::caps || level == DosLevel::shift_caps;
}

// What the key at that level gives after the dead key, nullopt when the two
// do not compose. The tables hold the keys pressed with the CapsLock the dead
// key had; a key pressed after CapsLock changed composes where its character
// is one the dead key composes, the accent alone on the space bar.
std::optional<std::uint8_t> composition(const DosDeadKey& dead, PcKey key, DosLevel level,
                                        std::uint8_t base) {
  if (is_caps_level(dead.level) == is_caps_level(level)) {
    const DosCompose* pair = find_dos_compose(dead, key, level);
    return pair ? std::optional<std::uint8_t>(pair->result) : std::nullopt;
  }
  if (base == ' ')
    return dead.accent;
  for (const DosCompose& pair : dead.compose) {
    if (pair.base == base)
      return pair.result;
  }
  return std::nullopt;
}

std::optional<std::uint16_t> nonzero(std::uint16_t word) {
  return word != 0 ? std::optional<std::uint16_t>(word) : std::nullopt;
}

// A typed character that the row's key gives as a dead key's composition:
// the composed character with the key's scan code; the accent alone on the
// space bar.
std::optional<std::uint16_t> composed_word(const DosLayout& layout, const DosKeyRow& row,
                                           std::uint8_t character) {
  for (const DosDeadKey& dead : layout.dead_keys) {
    for (DosLevel level : character_levels) {
      const std::uint16_t base = word_at(row, level);
      if (base == 0)
        continue;
      if (char_of(base) == ' ' && dead.accent == character)
        return make_key(scan_of(base), character);
      for (const DosCompose& pair : dead.compose) {
        if (pair.result == character && pair.base == char_of(base))
          return make_key(scan_of(base), character);
      }
    }
  }
  return std::nullopt;
}

// The table's word for a key it holds; nullopt with `decided` false when the
// table has nothing to say about this character on this key.
std::optional<std::uint16_t> table_word(const KeyEvent& event, std::uint8_t shift_flags,
                                        const DosLayout& layout, const DosKeyRow& row,
                                        bool& decided) {
  decided = true;
  const DosLevel level = event_level(event, shift_flags);
  const std::uint16_t at_level = word_at(row, level);
  const char32_t text = typed_text(event);
  if (text == 0 || event.level || level == DosLevel::ctrl || level == DosLevel::alt)
    return nonzero(at_level);
  const std::optional<std::uint8_t> byte = dos_code_page_byte(text, layout);
  if (!byte) {
    // A character the code page lacks: the level's word where the table says
    // so (character 0).
    if (at_level != 0 && char_of(at_level) == 0)
      return at_level;
  } else {
    if (at_level != 0 && char_of(at_level) == *byte)
      return at_level;
    for (DosLevel other : character_levels) {
      if (word_at(row, other) != 0 && char_of(word_at(row, other)) == *byte)
        return word_at(row, other);
    }
    if (const std::optional<std::uint16_t> word = composed_word(layout, row, *byte))
      return word;
  }
  decided = false;
  return std::nullopt;
}

// The keypad's digit keys, which Alt+keypad entry adds up whatever NumLock says.
bool is_alt_entry_digit(PcKey key) {
  const char digit = pc_key_info(key).plain;
  return key >= PcKey::pad_7 && key <= PcKey::pad_0 && digit >= '0' && digit <= '9';
}

}  // namespace

std::optional<std::uint16_t> dos_stored_word(const KeyEvent& event, std::uint8_t shift_flags,
                                             const DosLayout* layout) {
  if (event.release)
    return std::nullopt;
  if (layout != nullptr && event.physical) {
    if (const DosKeyRow* row = find_dos_key(*layout, event.key)) {
      bool decided = false;
      const std::optional<std::uint16_t> word =
          table_word(event, shift_flags, *layout, *row, decided);
      if (decided)
        return word;
    }
  }
  return bios_rules_word(event, shift_flags);
}

void DosKeyboard::key(const KeyEvent& event) {
  const PcKeyInfo& info = pc_key_info(event.key);
  if (info.shift_bit != 0) {
    shift_state(info.shift_bit, event.release ? 0 : info.shift_bit);
    return;
  }
  if (event.release)
    return;
  if (info.lock_bit != 0) {
    shift_state(0, 0, info.lock_bit);
    return;
  }
  // Alt+keypad entry, where the source holds Alt in the shift byte (a source
  // that cannot tell when Alt is let go has its Alt keystrokes stored).
  if ((bios_.shift_flags() & shift_alt) && (event.modifiers & mod_alt) &&
      !(event.modifiers & mod_ctrl) && is_alt_entry_digit(event.key)) {
    alt_entry_ = true;
    alt_value_ = alt_value_ * 10 + static_cast<unsigned>(info.plain - '0');
    return;
  }
  const DosDeadKey* pending = dead_key_;
  dead_key_ = nullptr;
  const bool untyped = typed_text(event) == 0 || event.level;
  const DosLevel level = event_level(event, bios_.shift_flags());
  const bool after_dead =
      pending != nullptr && untyped && level != DosLevel::ctrl && level != DosLevel::alt;
  const DosKeyRow* row = layout_ && event.physical ? find_dos_key(*layout_, event.key) : nullptr;
  if (row != nullptr && untyped) {
    if (const DosDeadKey* dead = find_dos_dead_key(*layout_, event.key, level)) {
      dead_key_ = dead;
      return;
    }
  }
  // The key after a dead key, where the source typed nothing itself or named
  // the level: the composition the layout gives, else the accent and then the
  // key's own word; a key that stores nothing leaves the dead key waiting.
  // Both carry the physical key's scan code, not its word's (German z on the
  // Y key: 15h, where the word says 2Ch), and so does a key the table does
  // not hold (F12: 58h).
  const std::optional<std::uint16_t> word = dos_stored_word(event, bios_.shift_flags(), layout_);
  if (after_dead && event.physical) {
    if (!word || (row != nullptr && word_at(*row, level) == 0)) {
      dead_key_ = pending;
      return;
    }
    if (row != nullptr)
      if (const std::optional<std::uint8_t> composed =
              composition(*pending, event.key, level, char_of(word_at(*row, level)))) {
        store(make_key(info.scan, *composed));
        return;
      }
    store(make_key(info.scan, pending->accent));
  }
  if (word)
    store(*word);
}

void DosKeyboard::press(PcKey key, unsigned modifiers) {
  this->key(KeyEvent{key, modifiers, 0, false, true});
  this->key(KeyEvent{key, modifiers, 0, true, true});
}

void DosKeyboard::shift_state(std::uint8_t mask, std::uint8_t flags, std::uint8_t toggle) {
  const std::uint8_t before = bios_.shift_flags();
  const auto after = static_cast<std::uint8_t>(((before & ~mask) | (flags & mask)) ^ toggle);
  bios_.set_shift_flags(after);
  if ((before & shift_alt) && !(after & shift_alt))
    end_alt_entry();
}

void DosKeyboard::end_alt_entry() {
  if (alt_entry_ && alt_value_ % 256 != 0)
    store(static_cast<std::uint16_t>(alt_value_ % 256));
  alt_entry_ = false;
  alt_value_ = 0;
}

void DosKeyboard::ctrl_break() {
  alt_entry_ = false;
  alt_value_ = 0;
  dead_key_ = nullptr;
  bios_.ctrl_break();
}

void DosKeyboard::store(std::uint16_t word) {
  bios_.store_keystroke(word);
}
