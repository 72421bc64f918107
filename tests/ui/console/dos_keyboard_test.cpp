// The DOS keyboard on its own: without a layout table the US layout gives
// exactly the BIOS word of every character key, and the national keystrokes
// follow DOS's rules; with a table (a few German rows, made by hand as the
// measured tables are shaped) the table makes the word; Alt+keypad entry and
// dead keys.
#include "ui/console/dos_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/console/german_dos_layout.h"
#include "tests/ui/console/stored_words.h"

namespace {

TEST(DosKeyboard, UsLayoutGivesTheBiosWordOfEveryCharacterKey) {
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
        const KeyEvent typed{key, mods, static_cast<char32_t>(c), false};
        EXPECT_EQ(dos_stored_word(typed, locks),
                  bios_stored_word(key, mods, false, locks & shift_caps_lock))
            << pc_key_name(key) << " mods " << mods << " locks " << int{locks};
      }
    }
  }
}

TEST(DosKeyboard, NationalKeystrokes) {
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
      {PcKey::e, mod_altgr, U'€', 0, 0x1200},    // as AltGr types it
      {PcKey::q, mod_altgr, U'@', 0, 0x1040},    // AltGr adds nothing to the BIOS word
      {PcKey::none, mod_none, U'é', 0, 0x0082},  // no key types it: scan 0
      {PcKey::none, mod_none, U'€', 0, std::nullopt},
      {PcKey::digit_2, mod_none, U'é', 0, 0x0382},    // French é on the 2 key
      {PcKey::pad_slash, mod_none, U'/', 0, 0xE02F},  // the keypad keeps its own words
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos_stored_word(KeyEvent{c.physical, c.mods, c.text, false}, c.locks), c.word)
        << pc_key_name(c.physical) << " U+" << std::hex << static_cast<unsigned>(c.text);
  EXPECT_EQ(dos_stored_word(KeyEvent{PcKey::semicolon, mod_none, U'ö', true}, 0),
            std::nullopt);  // a release
}

// The physical key pressed, what the host typed (0: nothing, or it cannot say).
std::string typed_on_german(PcKey key, unsigned mods, char32_t text, std::uint8_t locks = 0) {
  BiosKeyboard bios;
  bios.set_shift_flags(locks);
  DosKeyboard keyboard(bios);
  keyboard.set_layout(&german_dos_layout);
  keyboard.key(KeyEvent{key, mods, text, false, true});
  return stored_words(bios);
}

TEST(DosKeyboard, TheLayoutsTableMakesTheWord) {
  struct {
    const char* what;
    PcKey key;
    unsigned mods;
    char32_t text;
    std::uint8_t locks;
    const char* stored;
  } cases[] = {
      {"ö on the ; key", PcKey::semicolon, mod_none, U'ö', 0, "2794"},
      {"ö, the host typing nothing", PcKey::semicolon, mod_none, 0, 0, "2794"},
      {"Ö with CapsLock: a national letter", PcKey::semicolon, mod_none, 0, shift_caps_lock,
       "2799"},
      {"Alt+Ö", PcKey::semicolon, mod_alt, 0, 0, "2700"},
      {"Ctrl+Ö: the table stores nothing", PcKey::semicolon, mod_ctrl, U'ö', 0, "-"},
      {"< on the 102nd key", PcKey::extra_backslash, mod_none, U'<', 0, "563C"},
      {"AltGr+Q", PcKey::q, mod_altgr, U'@', 0, "1040"},
      {"@ from a host that does not say AltGr", PcKey::q, mod_none, U'@', 0, "1040"},
      {"AltGr+E, the euro sign", PcKey::e, mod_altgr, U'€', 0, "1200"},
      {"€ from a host that does not say AltGr", PcKey::e, mod_none, U'€', 0, "1200"},
      {"z on the Y key", PcKey::y, mod_none, U'z', 0, "2C7A"},
      {"Ctrl+Z on the Y key", PcKey::y, mod_ctrl, 0, 0, "2C1A"},
      {"â, composed by the host", PcKey::a, mod_none, U'â', 0, "1E83"},
      {"^ alone, composed by the host on the space bar", PcKey::space, mod_none, U'^', 0, "395E"},
      {"a character the table lacks on the key: the rules", PcKey::q, mod_none, U'#', 0, "1023"},
      {"a key the table lacks: the BIOS", PcKey::f1, mod_none, 0, 0, "3B00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(typed_on_german(c.key, c.mods, c.text, c.locks), c.stored) << c.what;
}

// A layout with no code page 437 form carries code page 850's characters:
// Norwegian ø and Ø on the key right of L are 9Bh and 9Dh there.
TEST(DosKeyboard, ATableInCodePage850MatchesItsOwnCharacters) {
  const DosLayout& norwegian = *find_dos_layout("no");
  struct {
    const char* what;
    unsigned mods;
    char32_t text;
    std::uint8_t locks;
    const char* stored;
  } cases[] = {
      {"ø", mod_none, U'ø', 0, "279B"},
      {"Ø, the host not saying Shift", mod_none, U'Ø', 0, "279D"},
      {"Ø with CapsLock", mod_none, 0, shift_caps_lock, "279D"},
  };
  for (const auto& c : cases) {
    BiosKeyboard bios;
    bios.set_shift_flags(c.locks);
    DosKeyboard keyboard(bios);
    keyboard.set_layout(&norwegian);
    keyboard.key(KeyEvent{PcKey::semicolon, c.mods, c.text, false, true});
    EXPECT_EQ(stored_words(bios), c.stored) << c.what;
  }
}

TEST(DosKeyboard, DeadKeysComposeWithTheNextKey) {
  struct {
    const char* what;
    PcKey next;
    char32_t text;  // what the host typed on it, 0 for nothing
    const char* stored;
  } cases[] = {
      {"dead ^ then a", PcKey::a, 0, "1E83"},
      {"dead ^ then a, the host composing", PcKey::a, U'â', "1E83"},
      {"dead ^ then space: the accent", PcKey::space, 0, "395E"},
      {"dead ^ then a key it does not compose with", PcKey::q, 0, "1071"},
      {"dead ^ then F1", PcKey::f1, 0, "3B00"},
  };
  for (const auto& c : cases) {
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    keyboard.set_layout(&german_dos_layout);
    keyboard.press(PcKey::grave);
    EXPECT_EQ(stored_words(bios), "-") << c.what << ": the dead key stores nothing";
    keyboard.key(KeyEvent{c.next, mod_none, c.text, false, true});
    keyboard.press(PcKey::a);  // the dead key is spent
    EXPECT_EQ(stored_words(bios), std::string(c.stored) + " 1E61") << c.what;
  }
  // A key the source did not place is not looked up in the table.
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  keyboard.set_layout(&german_dos_layout);
  keyboard.key(KeyEvent{PcKey::y, mod_ctrl, 0});
  EXPECT_EQ(stored_words(bios), "1519");
}

// Alt held in the shift byte, keypad digits: the value mod 256 when Alt is let
// go; nothing for 0; a source that never reports Alt held stores Alt words.
TEST(DosKeyboard, AltWithKeypadDigitsComposesACharacter) {
  struct {
    const char* what;
    std::vector<PcKey> digits;
    const char* stored;  // while Alt is held | once it is let go
  } cases[] = {
      {"255", {PcKey::pad_2, PcKey::pad_5, PcKey::pad_5}, "- | 00FF"},
      {"300 wraps to 44", {PcKey::pad_3, PcKey::pad_0, PcKey::pad_0}, "- | 002C"},
      {"0 stores nothing", {PcKey::pad_0}, "- | -"},
      {"a gray key is a key", {PcKey::gray_down}, "A000 | -"},
  };
  for (const auto& c : cases) {
    BiosKeyboard bios;
    DosKeyboard keyboard(bios);
    keyboard.key({PcKey::left_alt});
    for (PcKey digit : c.digits)
      keyboard.press(digit, mod_alt);
    const std::string held = stored_words(bios);
    keyboard.key({PcKey::left_alt, mod_none, 0, true});
    EXPECT_EQ(held + " | " + stored_words(bios), c.stored) << c.what;
  }
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  keyboard.press(PcKey::pad_2, mod_alt);
  keyboard.press(PcKey::f4, mod_alt);
  EXPECT_EQ(stored_words(bios), "6B00") << "Alt never held in the shift byte";
}

}  // namespace
