// The rules DOS follows under a national keyboard layout, measured against an
// emulated PC with the German and French layouts.
#include "ui/console/layout_word.h"

#include "ui/console/bios_keyboard.h"
#include "ui/console/cp437.h"
#include "ui/console/key_code.h"

namespace {

bool ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

}  // namespace

std::optional<std::uint16_t> layout_keystroke_word(const KeyEvent& event,
                                                   std::uint8_t shift_flags) {
  if (event.release)
    return std::nullopt;
  const bool num_lock = shift_flags & shift_num_lock;
  const bool caps_lock = shift_flags & shift_caps_lock;
  const PcKey physical = event.key;
  const unsigned modifiers = event.modifiers;
  const char32_t character = event.text;
  // Alt: the physical key, whatever the layout puts on it.
  if ((modifiers & mod_alt) || character == 0)
    return bios_stored_word(physical, modifiers, num_lock, caps_lock);
  const std::optional<UsKeyFor> us = us_key_typing(character);
  // Letters: the US key that carries the letter.
  if (ascii_letter(character)) {
    if (modifiers & mod_ctrl)
      return bios_stored_word(us->key, mod_ctrl, num_lock, caps_lock);
    return make_key(pc_key_info(us->key).scan, static_cast<std::uint8_t>(character));
  }
  // Ctrl: the BIOS word where the key types the character on the US layout
  // too; else the control character the US key of the character gives, on
  // the physical key; else what the US key at the physical position gives.
  if (modifiers & mod_ctrl) {
    const PcKeyInfo& info = pc_key_info(physical);
    const bool as_us = character == static_cast<unsigned char>(info.plain) ||
                       character == static_cast<unsigned char>(info.shifted);
    if (us && physical != PcKey::none && !as_us)
      if (const std::optional<std::uint16_t> word = bios_stored_word(
              us->key, mod_ctrl | (us->shifted ? mod_shift : mod_none), num_lock, caps_lock))
        return make_key(info.scan, static_cast<std::uint8_t>(low_byte(*word)));
    return bios_stored_word(physical, modifiers, num_lock, caps_lock);
  }
  const std::optional<std::uint8_t> byte = unicode_to_cp437(character);
  if (physical == PcKey::none)
    return byte ? std::optional<std::uint16_t>(*byte) : std::nullopt;
  return make_key(pc_key_info(physical).scan, byte.value_or(0));
}
