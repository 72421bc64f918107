// The DOS keyboard on its own: without a layout table the US layout gives
// exactly the BIOS word of every character key, and the national keystrokes
// follow DOS's rules; with a table (a few German rows, made by hand as the
// measured tables are shaped) the table makes the word; Alt+keypad entry and
// dead keys.
#include "ui/console/dos_keyboard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/ui/console/caps_lock_words.h"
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
      {"dead ^ then a key it does not compose with: the accent, then the key", PcKey::q, 0,
       "105E 1071"},
      {"dead ^ then F1: the accent with F1's scan code", PcKey::f1, 0, "3B5E 3B00"},
      {"dead ^ then a cursor key", PcKey::gray_right, 0, "4D5E 4DE0"},
      {"dead ^ then Enter", PcKey::enter, 0, "1C5E 1C0D"},
      {"dead ^ then the Y key, which types z: the Y key's scan code", PcKey::y, 0, "155E 2C7A"},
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

// KEYB's CapsLock is each layout's own: the table's CapsLock columns, for
// every key of every layout, the lock in the shift byte.
TEST(DosKeyboard, CapsLockGivesTheLayoutsCapsLockColumns) {
  const std::string misses = caps_lock_misses([](const DosLayout& layout, PcKey key, bool shift) {
    BiosKeyboard bios;
    bios.set_shift_flags(shift_caps_lock);
    DosKeyboard keyboard(bios);
    keyboard.set_layout(&layout);
    keyboard.press(key, shift ? mod_shift : mod_none);
    return stored_words(bios);
  });
  EXPECT_EQ(misses, "");
}

TEST(DosKeyboard, CapsLockCases) {
  struct {
    const char* what;
    const char* layout;  // nullptr: no KEYB
    PcKey key;
    unsigned mods;
    char32_t text;
    bool level;  // the source names the level, CapsLock applied by the host
    const char* stored;
  } cases[] = {
      {"French 1 key: CapsLock shifts the digit row", "fr", PcKey::digit_1, mod_none, 0, false,
       "0231"},
      {"French Shift+1 key with CapsLock: &", "fr", PcKey::digit_1, mod_shift, 0, false, "0226"},
      {"French é key: 2", "fr", PcKey::digit_2, mod_none, 0, false, "0332"},
      {"French 1 key, the host typing & at its plain level", "fr", PcKey::digit_1, mod_none, U'&',
       true, "0226"},
      {"Swiss German ü key: Ü", "sg", PcKey::left_bracket, mod_none, 0, false, "1A9A"},
      {"Swiss German Shift+ü key: È", "sg", PcKey::left_bracket, mod_shift, 0, false, "1AD4"},
      {"Swiss German ü key, the host typing Ü", "sg", PcKey::left_bracket, mod_none, U'Ü', false,
       "1A9A"},
      {"German a, the host naming its Shift level", "gr", PcKey::a, mod_shift, U'A', true, "1E41"},
      {"German AltGr+Q: CapsLock leaves AltGr alone", "gr", PcKey::q, mod_altgr, 0, false, "1040"},
      {"German Ctrl+A", "gr", PcKey::a, mod_ctrl, 0, false, "1E01"},
      {"no layout: letters only", nullptr, PcKey::digit_1, mod_none, 0, false, "0231"},
      {"no layout: A", nullptr, PcKey::a, mod_none, 0, false, "1E41"},
      {"no layout: Shift+A", nullptr, PcKey::a, mod_shift, 0, false, "1E61"},
  };
  for (const auto& c : cases) {
    BiosKeyboard bios;
    bios.set_shift_flags(shift_caps_lock);
    DosKeyboard keyboard(bios);
    keyboard.set_layout(c.layout ? find_dos_layout(c.layout) : nullptr);
    KeyEvent event{c.key, c.mods, c.text, false, true};
    event.level = c.level;
    keyboard.key(event);
    EXPECT_EQ(stored_words(bios), c.stored) << c.what;
  }
}

// Every row of every measured layout, replayed key by key and followed by F12
// as it was measured: a keystroke alone, a dead key alone (its accent with
// F12's scan code, 58h), and each key after each dead key (the composition,
// else the accent and the key's own word, both with the physical key's scan
// code; a key that stores nothing, or another dead key, leaves a dead key
// waiting for F12). F12's own 8600h follows every row.
TEST(DosKeyboard, EveryLayoutStoresItsMeasuredWords) {
  // The tables' key names, PcKey::a to PcKey::space in order.
  static constexpr const char* punctuation[] = {
      "grave",      "minus", "equals", "left_bracket", "right_bracket",   "backslash", "semicolon",
      "apostrophe", "comma", "period", "slash",        "extra_backslash", "space"};
  const auto key_named = [](const std::string& name) {
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
      return static_cast<PcKey>(static_cast<int>(PcKey::a) + (name[0] - 'a'));
    if (name.size() == 7 && name.starts_with("digit_") && name[6] >= '0' && name[6] <= '9')
      return static_cast<PcKey>(static_cast<int>(PcKey::digit_1) + (name[6] - '1' + 10) % 10);
    for (std::size_t i = 0; i < std::size(punctuation); ++i) {
      if (name == punctuation[i])
        return static_cast<PcKey>(static_cast<std::size_t>(PcKey::grave) + i);
    }
    return PcKey::none;
  };
  struct Level {
    const char* name;
    unsigned mods;
    bool caps;
  };
  static constexpr Level levels[] = {
      {"plain", mod_none, false},  {"shift", mod_shift, false},
      {"altgr", mod_altgr, false}, {"shift_altgr", mod_altgr | mod_shift, false},
      {"ctrl", mod_ctrl, false},   {"alt", mod_alt, false},
      {"caps", mod_none, true},    {"shift_caps", mod_shift, true},
  };
  const auto level_named = [](const std::string& name) -> const Level* {
    for (const Level& level : levels) {
      if (name == level.name)
        return &level;
    }
    return nullptr;
  };
  for (const DosLayout& layout : dos_layouts()) {
    const std::string path = std::string(QMN_DOS_LAYOUTS) + "/" + std::string(layout.name) + ".tsv";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    unsigned checked = 0, wrong = 0;
    std::string examples, line;
    bool header = true;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#')
        continue;
      std::vector<std::string> fields;
      std::stringstream split(line);
      for (std::string field; std::getline(split, field, '\t');)
        fields.push_back(field);
      if (std::exchange(header, false))
        continue;
      ASSERT_GE(fields.size(), 5u) << layout.name << ": " << line;
      // The layout's code page is the last column.
      const std::string& measured = fields.back();
      struct Stroke {
        PcKey key;
        const Level* level;
      };
      std::vector<Stroke> strokes;
      if (fields[0] != "-") {
        const std::size_t slash = fields[0].find('/');
        strokes.push_back(
            {key_named(fields[0].substr(0, slash)), level_named(fields[0].substr(slash + 1))});
      }
      strokes.push_back({key_named(fields[1]), level_named(fields[2])});
      BiosKeyboard bios;
      DosKeyboard keyboard(bios);
      keyboard.set_layout(&layout);
      for (const Stroke& stroke : strokes) {
        ASSERT_TRUE(stroke.key != PcKey::none && stroke.level != nullptr)
            << layout.name << ": " << line;
        bios.set_shift_flags(stroke.level->caps ? shift_caps_lock : 0);
        keyboard.press(stroke.key, stroke.level->mods);
      }
      bios.set_shift_flags(0);
      keyboard.press(PcKey::f12);
      const std::string want = (measured == "-" ? "" : measured + " ") + "8600";
      const std::string got = stored_words(bios);
      ++checked;
      if (got != want && ++wrong <= 4)
        examples += "\n  " + fields[0] + " " + fields[1] + " " + fields[2] + ": " + got + " (DOS " +
                    want + ")";
    }
    EXPECT_GT(checked, 0u) << layout.name;
    EXPECT_EQ(wrong, 0u) << layout.name << ": " << wrong << " of " << checked << " wrong"
                         << examples;
  }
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
