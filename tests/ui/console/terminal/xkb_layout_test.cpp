// The layout's character -> key table, over keymaps compiled from names (no X
// needed), and the choice of layout.
#include "ui/console/terminal/xkb_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "tests/ui/console/terminal/compiled_layout.h"

namespace {

struct KeyCase {
  const char* layout;
  char32_t character;
  std::uint8_t scan;
  bool shift, altgr;
};

TEST(XkbLayout, MapsCharactersBackToKeyAndLevel) {
  const KeyCase cases[] = {
      // German: the keys the tables measured, by X key code - 8.
      {"de", U'ö', 0x27, false, false},
      {"de", U'Ö', 0x27, true, false},
      {"de", U'z', 0x15, false, false},
      {"de", U'Y', 0x2C, true, false},
      {"de", U'ß', 0x0C, false, false},
      {"de", U'<', 0x56, false, false},  // the 102nd key
      {"de", U'|', 0x56, false, true},
      {"de", U'@', 0x10, false, true},
      {"de", U'€', 0x12, false, true},
      {"de", U'§', 0x04, true, false},
      {"de", U'+', 0x1B, false, false},  // not the keypad's +
      {"de", U'*', 0x1B, true, false},   // Shift on the main key, not keypad *
      {"de", U'-', 0x35, false, false},
      {"de", U'µ', 0x32, false, true},
      // Typed only through a dead key: the spacing accent is dead key + space,
      // an accented letter the base letter's key.
      {"de", U'^', 0x39, false, false},
      {"de", U'´', 0x39, false, false},
      {"de", U'`', 0x39, false, false},
      {"de", U'â', 0x1E, false, false},
      {"de", U'É', 0x12, true, false},
      // French.
      {"fr", U'é', 0x03, false, false},
      {"fr", U'2', 0x03, true, false},
      {"fr", U'a', 0x10, false, false},
      {"fr", U'q', 0x1E, false, false},
      {"fr", U'm', 0x27, false, false},
      {"fr", U'w', 0x2C, false, false},
      {"fr", U')', 0x0C, false, false},
      {"fr", U'@', 0x0B, false, true},
      {"fr", U'ù', 0x28, false, false},
      {"fr", U'ê', 0x12, false, false},  // dead ^ then e
      // US: < is Shift+comma, the 102nd key only repeats it.
      {"us", U'<', 0x33, true, false},
      {"us", U'`', 0x29, false, false},
      {"us", U'!', 0x02, true, false},
      {"us", U'"', 0x28, true, false},
      {"de(nodeadkeys)", U'^', 0x29, false, false},
  };
  for (const KeyCase& c : cases) {
    std::optional<LayoutKey> key = compiled_layout(c.layout).key_for(c.character);
    ASSERT_TRUE(key) << c.layout << " U+" << std::hex << static_cast<unsigned>(c.character);
    EXPECT_EQ(*key, (LayoutKey{c.scan, c.shift, c.altgr}))
        << c.layout << " U+" << std::hex << static_cast<unsigned>(c.character) << ": scan "
        << static_cast<unsigned>(key->scan) << " shift " << key->shift << " altgr " << key->altgr;
  }
}

TEST(XkbLayout, LeavesWhatNoKeyTypesToTheDecoder) {
  // The US layout has no dead keys: composed text keeps no key, as today.
  for (char32_t c : {U'é', U'ö', U'€', U'ñ'})
    EXPECT_FALSE(compiled_layout("us").key_for(c)) << std::hex << static_cast<unsigned>(c);
  EXPECT_FALSE(compiled_layout("de").key_for(U'ж'));
  EXPECT_FALSE(KeyboardLayout().key_for(U'a'));
}

TEST(XkbLayout, ParsesLayoutNames) {
  struct {
    const char* text;
    const char* layout;  // nullptr: refused
    const char* variant;
  } cases[] = {
      {"de", "de", ""},
      {"de(nodeadkeys)", "de", "nodeadkeys"},
      {"fr(bepo_afnor)", "fr", "bepo_afnor"},
      {"", nullptr, ""},
      {"de(", nullptr, ""},
      {"de()", nullptr, ""},
      {"(x)", nullptr, ""},
      {"../../etc/passwd", nullptr, ""},
      {"de fr", nullptr, ""},
      {"us,de", nullptr, ""},
  };
  for (const auto& c : cases) {
    std::optional<LayoutName> name = parse_layout_name(c.text);
    if (c.layout == nullptr) {
      EXPECT_FALSE(name) << c.text;
      continue;
    }
    ASSERT_TRUE(name) << c.text;
    EXPECT_EQ(name->layout, c.layout);
    EXPECT_EQ(name->variant, c.variant);
    EXPECT_EQ(name->text(), c.text);
  }
}

TEST(XkbLayout, ReadsTheSystemKeyboardFile) {
  std::optional<LayoutName> name = keyboard_file_layout(
      "# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\nXKBLAYOUT=\"fr,us\"\n"
      "XKBVARIANT='oss,'\nXKBOPTIONS=\"\"\n\nBACKSPACE=\"guess\"\n");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->text(), "fr(oss)");
  EXPECT_EQ(keyboard_file_layout("XKBLAYOUT=de\n")->text(), "de");
  EXPECT_FALSE(keyboard_file_layout("XKBMODEL=pc105\n"));
  EXPECT_FALSE(keyboard_file_layout("XKBLAYOUT=\"\"\n"));
}

TEST(XkbLayout, ChoosesTheNamedLayoutAndReportsOneThatDoesNotCompile) {
  // No X server: the option, then XKB_DEFAULT_LAYOUT.
  unsetenv("DISPLAY");
  unsetenv("QMNKEYS_LAYOUT");
  setenv("XKB_DEFAULT_LAYOUT", "fr", 1);
  setenv("XKB_DEFAULT_VARIANT", "", 1);
  std::string warning;
  KeyboardLayout chosen = choose_layout("de(nodeadkeys)", warning);
  EXPECT_EQ(chosen.name(), "de(nodeadkeys)");
  EXPECT_EQ(chosen.source(), LayoutSource::option);
  EXPECT_EQ(warning, "");

  chosen = choose_layout("", warning);
  EXPECT_EQ(chosen.name(), "fr");
  EXPECT_EQ(chosen.source(), LayoutSource::environment);
  EXPECT_EQ(chosen.key_for(U'a')->scan, 0x10);

  setenv("QMNKEYS_LAYOUT", "de", 1);
  chosen = choose_layout("", warning);
  EXPECT_EQ(chosen.name(), "de");
  EXPECT_EQ(chosen.source(), LayoutSource::variable);
  EXPECT_EQ(choose_layout("fr", warning).source(), LayoutSource::option);  // the option wins
  unsetenv("QMNKEYS_LAYOUT");

  for (const char* bad : {"qq", "de(nosuchvariant)", "de;rm"}) {
    chosen = choose_layout(bad, warning);
    EXPECT_EQ(chosen.name(), "us") << bad;
    EXPECT_EQ(chosen.source(), LayoutSource::fallback) << bad;
    EXPECT_NE(warning.find(bad), std::string::npos) << warning;
    EXPECT_NE(warning.find("using us"), std::string::npos) << warning;
  }
  unsetenv("XKB_DEFAULT_LAYOUT");
  unsetenv("XKB_DEFAULT_VARIANT");
}

}  // namespace
