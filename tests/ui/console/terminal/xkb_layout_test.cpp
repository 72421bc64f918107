// The layout's character -> key table, over keymaps compiled from names (no X
// needed), and the choice of layout.
#include "ui/console/terminal/xkb_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "tests/silent_x_server.h"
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
  std::optional<KeyboardLayout> chosen = choose_layout("de(nodeadkeys)", warning);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->name(), "de(nodeadkeys)");
  EXPECT_EQ(chosen->source(), LayoutSource::option);
  EXPECT_EQ(warning, "");

  chosen = choose_layout("", warning);
  EXPECT_EQ(chosen->name(), "fr");
  EXPECT_EQ(chosen->source(), LayoutSource::environment);
  EXPECT_EQ(chosen->key_for(U'a')->scan, 0x10);

  // The emulator's layout comes after the user's own choices, before the system's.
  chosen = choose_layout("", warning, "ch(fr)");
  EXPECT_EQ(chosen->name(), "ch(fr)");
  EXPECT_EQ(chosen->source(), LayoutSource::emulator);
  EXPECT_STREQ(layout_source_name(LayoutSource::emulator), "the emulator's configuration");
  EXPECT_EQ(choose_layout("it", warning, "ch(fr)")->source(), LayoutSource::option);

  setenv("QMNKEYS_LAYOUT", "de", 1);
  chosen = choose_layout("", warning);
  EXPECT_EQ(chosen->name(), "de");
  EXPECT_EQ(chosen->source(), LayoutSource::variable);
  EXPECT_EQ(choose_layout("fr", warning)->source(), LayoutSource::option);  // the option wins
  EXPECT_EQ(choose_layout("", warning, "ch(fr)")->source(), LayoutSource::variable);

  // A layout the user typed and cannot have is refused; one from the
  // environment gives US with a warning.
  for (const char* bad : {"qq", "de(nosuchvariant)", "de;rm"}) {
    EXPECT_FALSE(choose_layout(bad, warning)) << bad;
    EXPECT_NE(warning.find(bad), std::string::npos) << warning;
    EXPECT_EQ(warning.find("using us"), std::string::npos) << warning;

    setenv("QMNKEYS_LAYOUT", bad, 1);
    chosen = choose_layout("", warning);
    EXPECT_EQ(chosen->name(), "us") << bad;
    EXPECT_EQ(chosen->source(), LayoutSource::fallback) << bad;
    EXPECT_NE(warning.find(bad), std::string::npos) << warning;
    EXPECT_NE(warning.find("using us"), std::string::npos) << warning;
  }
  unsetenv("QMNKEYS_LAYOUT");
  unsetenv("XKB_DEFAULT_LAYOUT");
  unsetenv("XKB_DEFAULT_VARIANT");
}

// A list may start with an empty item; the variant is the one at the same
// place as the layout taken.
TEST(XkbLayout, TakesTheFirstLayoutThatAListNames) {
  unsetenv("DISPLAY");
  unsetenv("QMNKEYS_LAYOUT");
  const struct {
    const char *layouts, *variants, *expected;
  } cases[] = {
      {",de", ",nodeadkeys", "de(nodeadkeys)"},
      {",,fr", "", "fr"},
      {"de,fr", "nodeadkeys,", "de(nodeadkeys)"},
  };
  for (const auto& c : cases) {
    setenv("XKB_DEFAULT_LAYOUT", c.layouts, 1);
    setenv("XKB_DEFAULT_VARIANT", c.variants, 1);
    std::string warning;
    std::optional<KeyboardLayout> chosen = choose_layout("", warning);
    EXPECT_EQ(chosen->name(), c.expected) << c.layouts << " " << warning;
    EXPECT_EQ(chosen->source(), LayoutSource::environment) << c.layouts;
    EXPECT_EQ(keyboard_file_layout(std::string("XKBLAYOUT=\"") + c.layouts + "\"\nXKBVARIANT=\"" +
                                   c.variants + "\"\n")
                  ->text(),
              c.expected);
  }
  EXPECT_FALSE(keyboard_file_layout("XKBLAYOUT=\",\"\n"));
  unsetenv("XKB_DEFAULT_LAYOUT");
  unsetenv("XKB_DEFAULT_VARIANT");
}

// Without its data libxkbcommon has its say only through the warning: nothing
// of its own reaches the terminal.
TEST(XkbLayout, MissingXkbDataIsTheWarningAlone) {
  unsetenv("DISPLAY");
  unsetenv("QMNKEYS_LAYOUT");
  setenv("XKB_DEFAULT_LAYOUT", "de", 1);
  setenv("XKB_CONFIG_ROOT", "/nonexistent/xkb", 1);
  // The user's own xkb directories would count as data.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  setenv("HOME", "/nonexistent", 1);
  unsetenv("XDG_CONFIG_HOME");
  std::string warning;
  testing::internal::CaptureStderr();
  std::optional<KeyboardLayout> chosen = choose_layout("", warning);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(chosen->source(), LayoutSource::fallback);
  EXPECT_EQ(warning,
            "cannot start libxkbcommon: no xkb data in XKB_CONFIG_ROOT (from XKB_DEFAULT_LAYOUT); "
            "using us");
  setenv("HOME", home.c_str(), 1);
  unsetenv("XKB_CONFIG_ROOT");
  unsetenv("XKB_DEFAULT_LAYOUT");
}

// An X server that takes the connection and never answers, or a host that
// drops the attempt, costs x_server_wait_ms; then the next source is used,
// and the warning says why.
TEST(XkbLayout, SilentXServerGivesWayToTheNextSource) {
  unsetenv("QMNKEYS_LAYOUT");
  for (SilentXServer::Kind kind : {SilentXServer::Kind::accepting, SilentXServer::Kind::dropping}) {
    SilentXServer server(kind);
    ASSERT_TRUE(server.ok());
    setenv("DISPLAY", server.display().c_str(), 1);
    for (const char* env : {"fr", ""}) {
      setenv("XKB_DEFAULT_LAYOUT", env, 1);
      std::string warning;
      const auto start = std::chrono::steady_clock::now();
      std::optional<KeyboardLayout> chosen = choose_layout("", warning);
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_LT(took, std::chrono::milliseconds(x_server_wait_ms + 500)) << server.display();
      EXPECT_GE(took, std::chrono::milliseconds(x_server_wait_ms)) << server.display();
      const std::string said = "the X server on DISPLAY did not answer within 300 ms; ";
      if (*env != 0) {
        EXPECT_EQ(chosen->name(), "fr");
        EXPECT_EQ(warning, said + "using fr from XKB_DEFAULT_LAYOUT");
      } else {
        EXPECT_EQ(warning.substr(0, said.size()), said);
        EXPECT_NE(chosen->source(), LayoutSource::x_server);
      }
    }
  }
  unsetenv("DISPLAY");
  unsetenv("XKB_DEFAULT_LAYOUT");
}

}  // namespace
