// The enhanced keyboard BIOS: which word a keystroke stores, and how INT 16h
// functions 00h/01h and 10h/11h read the buffer back.
#include "ui/console/bios_keyboard.h"

#include <array>
#include <utility>

#include "ui/console/key_code.h"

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

// stored_rows indexed by key, modifier and NumLock state, built at compile
// time: a keystroke's word is one load, not a scan of the table. The first row
// that matches wins, as it would in a scan.
constexpr std::size_t modifier_slot(unsigned modifier) {
  switch (modifier) {
    case mod_none:
      return 0;
    case mod_shift:
      return 1;
    case mod_ctrl:
      return 2;
    default:
      return 3;
  }
}

constexpr std::size_t key_count = static_cast<std::size_t>(PcKey::count);
using StoredIndex =
    std::array<std::array<std::array<std::optional<std::uint16_t>, 2>, 4>, key_count>;

constexpr StoredIndex build_stored_index() {
  StoredIndex index{};
  std::array<std::array<std::array<bool, 2>, 4>, key_count> filled{};
  for (const StoredRow& row : stored_rows) {
    for (std::size_t lock = 0; lock < 2; ++lock) {
      const NumLock wanted = lock ? NumLock::on : NumLock::off;
      if (row.num_lock != NumLock::any && row.num_lock != wanted)
        continue;
      const auto key = static_cast<std::size_t>(row.key);
      const std::size_t slot = modifier_slot(row.modifier);
      if (!filled[key][slot][lock]) {
        filled[key][slot][lock] = true;
        index[key][slot][lock] = row.word;
      }
    }
  }
  return index;
}

constexpr bool rows_fit_index() {
  for (const StoredRow& row : stored_rows) {
    if (row.key >= PcKey::count || (row.modifier != mod_none && row.modifier != mod_shift &&
                                    row.modifier != mod_ctrl && row.modifier != mod_alt))
      return false;
  }
  return true;
}
static_assert(rows_fit_index());

constexpr StoredIndex stored_index = build_stored_index();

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
  const auto index = static_cast<std::size_t>(key);
  if (index >= key_count)
    return std::nullopt;
  return stored_index[index][modifier_slot(modifier)][num_lock ? 1 : 0];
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

// Gray Ins and Pad 0 acting as Ins (plain or Shift) flip the insert state; the
// keystroke is still stored.
void BiosKeyboard::store_keystroke(std::uint16_t word) {
  if (word == 0x0000) {
    ctrl_break();
    return;
  }
  if (word == 0x52E0 || word == 0x5200)
    shift_ ^= shift_insert;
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
