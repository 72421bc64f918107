// The rules DOS follows under a national keyboard layout, measured against an
// emulated PC with the German and French layouts.
#include "ui/console/layout_word.h"

#include "ui/console/cp437.h"
#include "ui/console/key_code.h"

namespace {

// The keys that type characters: the digit row, the letter rows, the 102nd
// key and the space bar.
bool character_key(PcKey key) {
  return key >= PcKey::a && key <= PcKey::space;
}

bool ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

}  // namespace

std::uint8_t pc_key_scan(PcKey key) {
  if (!character_key(key))
    return 0;
  const std::optional<std::uint16_t> word = bios_stored_word(key, mod_none, false, false);
  return word ? static_cast<std::uint8_t>(high_byte(*word)) : 0;
}

PcKey character_key_for_scan(std::uint8_t scan) {
  for (auto k = static_cast<unsigned>(PcKey::a); k <= static_cast<unsigned>(PcKey::space); ++k)
    if (scan != 0 && pc_key_scan(static_cast<PcKey>(k)) == scan)
      return static_cast<PcKey>(k);
  return PcKey::none;
}

UsTyping us_typing(char32_t character) {
  if (character == 0 || character > 0x7E)
    return {};
  for (const bool shift : {false, true})
    for (auto k = static_cast<unsigned>(PcKey::a); k <= static_cast<unsigned>(PcKey::space); ++k) {
      const auto key = static_cast<PcKey>(k);
      if (key == PcKey::extra_backslash)
        continue;  // the 102nd key repeats the backslash key
      const std::optional<std::uint16_t> word =
          bios_stored_word(key, shift ? mod_shift : mod_none, false, false);
      if (word && low_byte(*word) == character)
        return {key, shift};
    }
  return {};
}

std::optional<std::uint16_t> layout_keystroke_word(PcKey physical, unsigned modifiers,
                                                   char32_t character, std::uint8_t shift_flags) {
  const bool num_lock = shift_flags & shift_num_lock;
  const bool caps_lock = shift_flags & shift_caps_lock;
  // Alt: the physical key, whatever the layout puts on it.
  if (modifiers & mod_alt)
    return bios_stored_word(physical, modifiers, num_lock, caps_lock);
  if (character == 0)
    return bios_stored_word(physical, modifiers, num_lock, caps_lock);
  // Letters: the US key that carries the letter.
  if (ascii_letter(character)) {
    const UsTyping us = us_typing(character);
    if (modifiers & mod_ctrl)
      return bios_stored_word(us.key, mod_ctrl, num_lock, caps_lock);
    return make_key(pc_key_scan(us.key), static_cast<std::uint8_t>(character));
  }
  // Ctrl: the control character the US key of the character gives, on the
  // physical key; else what the US key at the physical position gives.
  if (modifiers & mod_ctrl) {
    const UsTyping us = us_typing(character);
    if (us.key != PcKey::none && physical != PcKey::none)
      if (const std::optional<std::uint16_t> word = bios_stored_word(
              us.key, mod_ctrl | (us.shift ? mod_shift : mod_none), num_lock, caps_lock))
        return make_key(pc_key_scan(physical), static_cast<std::uint8_t>(low_byte(*word)));
    return bios_stored_word(physical, modifiers, num_lock, caps_lock);
  }
  const std::optional<std::uint8_t> byte = unicode_to_cp437(character);
  if (physical == PcKey::none)
    return byte ? std::optional<std::uint16_t>(*byte) : std::nullopt;
  return make_key(pc_key_scan(physical), byte.value_or(0));
}
