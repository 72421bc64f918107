// The layout rules on their own: the US layout gives exactly the BIOS word of
// every character key, and the national keystrokes that the terminal tests
// cannot reach (CapsLock, Ctrl on punctuation, a character no key types).
#include "ui/console/layout_word.h"

#include <gtest/gtest.h>

#include "ui/console/bios_keyboard.h"

namespace {

TEST(LayoutWord, UsLayoutGivesTheBiosWordOfEveryCharacterKey) {
  int compared = 0;
  for (auto k = static_cast<unsigned>(PcKey::a); k <= static_cast<unsigned>(PcKey::space); ++k) {
    const auto key = static_cast<PcKey>(k);
    const PcKeyInfo& info = pc_key_info(key);
    for (const unsigned mods : {0u, 1u * mod_shift, 1u * mod_ctrl, 1u * mod_alt,
                                mod_ctrl | 1u * mod_shift, mod_alt | 1u * mod_shift}) {
      for (const std::uint8_t locks : {std::uint8_t{0}, std::uint8_t{shift_caps_lock}}) {
        // What the US layout types on the key: Shift and CapsLock applied.
        char c = (mods & mod_shift) ? info.shifted : info.plain;
        if ((locks & shift_caps_lock) && c >= 'a' && c <= 'z')
          c = static_cast<char>(c - 32);
        else if ((locks & shift_caps_lock) && c >= 'A' && c <= 'Z')
          c = static_cast<char>(c + 32);
        const KeyEvent layout_event{key, mods, static_cast<char32_t>(c), false};
        const KeyEvent bios_event{key, mods, (mods & (mod_ctrl | mod_alt)) ? 0 : layout_event.text,
                                  false};
        EXPECT_EQ(layout_keystroke_word(layout_event, locks), keystroke_word(bios_event, locks))
            << pc_key_name(key) << " mods " << mods << " locks " << int{locks};
        ++compared;
      }
    }
  }
  EXPECT_EQ(compared, 49 * 12);
}

TEST(LayoutWord, NationalKeystrokes) {
  struct {
    PcKey physical;
    unsigned mods;
    char32_t text;
    std::uint8_t locks;
    std::optional<std::uint16_t> word;
  } cases[] = {
      {PcKey::y, mod_none, U'Z', shift_caps_lock, 0x2C5A},  // German Z, CapsLock on
      {PcKey::y, mod_ctrl, U'z', 0, 0x2C1A},                // Ctrl+Z: the US Z key
      {PcKey::y, mod_alt, U'z', 0, 0x1500},                 // Alt+Z: the physical key
      {PcKey::minus, mod_alt, U'ß', 0, 0x8200},             // Alt on the key right of 0
      {PcKey::slash, mod_ctrl, U'-', 0, 0x351F},            // Ctrl+-: its control character
      {PcKey::right_bracket, mod_ctrl, U'+', 0, 0x1B1D},    // Ctrl++: the US key's Ctrl word
      {PcKey::semicolon, mod_ctrl, U'ö', 0, std::nullopt},  // Ctrl+Ö: nothing
      {PcKey::extra_backslash, mod_alt, U'<', 0, std::nullopt},
      {PcKey::e, mod_none, U'€', 0, 0x1200},     // no code page 437 character: the scan alone
      {PcKey::none, mod_none, U'é', 0, 0x0082},  // no key types it: scan 0
      {PcKey::none, mod_none, U'€', 0, std::nullopt},
      {PcKey::digit_2, mod_none, U'é', 0, 0x0382},  // French é on the 2 key
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout_keystroke_word(KeyEvent{c.physical, c.mods, c.text, false}, c.locks), c.word)
        << pc_key_name(c.physical) << " U+" << std::hex << static_cast<unsigned>(c.text);
  EXPECT_EQ(layout_keystroke_word(KeyEvent{PcKey::semicolon, mod_none, U'ö', true}, 0),
            std::nullopt);  // a release
}

}  // namespace
