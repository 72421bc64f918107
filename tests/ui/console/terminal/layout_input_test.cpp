// Keystrokes on a national layout, from the terminal's bytes to the word DOS
// stores with that layout loaded: the German table measured in xterm and
// kitty, the French rules, and the US layout changing nothing.
#include "ui/console/terminal/layout_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/tsv_helpers.h"
#include "tests/ui/console/german_dos_layout.h"
#include "tests/ui/console/stored_words.h"
#include "tests/ui/console/terminal/compiled_layout.h"

namespace {

std::string from_hex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Every word the buffer holds after the bytes, read with function 10h.
// dos_layout: the DOS layout table the DOS keyboard has, nullptr for none.
std::string words_after(const std::string& bytes, bool kitty, const KeyboardLayout& layout,
                        bool through_layout = true, const DosLayout* dos_layout = nullptr) {
  TermDecoder decoder;
  std::vector<TermEvent> events;
  decoder.feed(bytes, events);
  decoder.elapsed(esc_wait_ms, events);
  BiosKeyboard keyboard;
  DosKeyboard keys(keyboard);
  keys.set_layout(dos_layout);
  for (const TermEvent& e : events) {
    if (through_layout)
      apply_layout_event(e, kitty, layout, keys);
    else
      apply_term_event(e, keys);
  }
  return stored_words(keyboard);
}

TEST(LayoutInput, MeasuredKeysInXtermAndKittyGiveWhatDosGives) {
  // Ctrl+C is the Ctrl-Break keystroke in every terminal. xterm's compose
  // turns German dead acute + space into the apostrophe, which the layout
  // types on Shift+#: the keystroke cannot be told from that one.
  const std::map<std::string, std::string> both_differ = {{"ctrl+c", "0000"}};
  const std::map<std::string, std::string> xterm_differs = {{"dead_acute space", "2B27"}};
  // The German keystrokes also with a DOS table of some of German's keys
  // loaded: where it has the key, the table makes the word.
  struct {
    const char* file;
    const char* layout;
    int keystrokes;
    const DosLayout* dos_layout = nullptr;
  } tables[] = {{"layout_de_keys.tsv", "de", 264},
                {"layout_fr_keys.tsv", "fr", 36},
                {"layout_de_keys.tsv", "de", 264, &german_dos_layout}};
  for (const auto& table : tables) {
    int compared = 0;
    for (const auto& row : read_tsv(table.file)) {
      const std::string& label = row[0];
      if (label.starts_with("#") || label == "label")
        continue;  // the file's notes and header
      for (const bool kitty : {false, true}) {
        const std::string& bytes = row[kitty ? 4 : 3];
        if (bytes == "-")
          continue;  // a lone dead key: the terminal sends nothing
        std::string expected = row[2];
        if (!kitty && xterm_differs.contains(label))
          expected = xterm_differs.at(label);
        if (both_differ.contains(label))
          expected = both_differ.at(label);
        EXPECT_EQ(words_after(from_hex(bytes), kitty, compiled_layout(table.layout), true,
                              table.dos_layout),
                  expected)
            << table.layout << (table.dos_layout ? " with the DOS table" : "")
            << (kitty ? " kitty " : " xterm ") << label << " (" << row[1] << ")";
        ++compared;
      }
    }
    EXPECT_EQ(compared, table.keystrokes) << table.file;
  }
}

// What the French tables did not measure, by the rules.
TEST(LayoutInput, FrenchKeysFollowTheSameRules) {
  struct {
    const char* bytes;
    bool kitty;
    const char* word;
  } cases[] = {
      {"\x1b\xc3\xa9", false, "7900"},    // Alt+é as ESC prefix: Alt on the 2 key
      {"\x01", false, "1E01"},            // Ctrl+A as a control byte
      {"\xc3\xaa", false, "1288"},        // dead ^ then e: ê with e's scan
      {"\x1b[234::101;u", true, "1288"},  // the same in kitty
      {"\xe2\x82\xac", false, "1200"},    // €: no code page 437 character
  };
  for (const auto& c : cases)
    EXPECT_EQ(words_after(c.bytes, c.kitty, compiled_layout("fr")), c.word)
        << (c.kitty ? "kitty " : "xterm ") << c.bytes;
}

// Where the X layout types a character on several keys, the key is the one
// the DOS layout types it on, and its word is DOS's at that key and level.
TEST(LayoutInput, WithADosTableTheKeyIsTheOneDosTypesTheCharacterOn) {
  struct {
    const char* xkb;
    const char* dos;
    const char* bytes;
    bool kitty;
    const char* word;
  } cases[] = {
      // The 102nd key, which X also puts on AltGr of another key.
      {"se", "sv", "<", false, "563C"},
      {"fi", "su", "<", false, "563C"},
      {"fr", "fr", "<", false, "563C"},
      {"es", "sp", "<", false, "563C"},
      {"it", "it", "<", false, "563C"},
      {"gb", "uk", "\\", false, "565C"},
      {"se", "sv", "\x1b[60u", true, "563C"},  // kitty's base key is the US comma key's <
      {"us", "us", "<", false, "333C"},        // Shift+comma, not the 102nd key
      // Ctrl on the keys whose AltGr character is [ \\ ] (modifyOtherKeys).
      {"se", "sv", "\x1b[27;5;56~", false, "091B"},
      {"se", "sv", "\x1b[27;5;57~", false, "0A1D"},
      {"se", "sv", "\x1b[27;5;43~", false, "0C1C"},
      // Two keys in X, one in DOS.
      {"es", "sp", "\\", false, "295C"},
      {"es", "sp", "[", false, "1A5B"},
      {"es", "sp", "{", false, "287B"},
      // Italian DOS has @ and [ twice too, as X has: X's order (AltGr+Q, AltGr+8).
      {"it", "it", "@", false, "1040"},
      {"it", "it", "[", false, "095B"},
      {"ch", "sg", "]", false, "1B5D"},
      {"se", "sv", "@", false, "0340"},
      // Code page 850's characters where the layout has no 437 form.
      {"no", "no", "\xc3\xb8", false, "279B"},
      {"no", "no", "\xc3\x98", false, "279D"},
      // A character X types where DOS types another: the key's DOS word.
      {"de", "gr", "\xc2\xb9", false, "027C"},      // AltGr+1
      {"se", "sv", "\xc2\xa1", false, "7800"},      // AltGr+1, ¡: DOS has nothing there
      {"de", "gr", "\x1b[185::49u", true, "027C"},  // the same in kitty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(words_after(c.bytes, c.kitty, compiled_layout(c.xkb), true, find_dos_layout(c.dos)),
              c.word)
        << c.xkb << (c.kitty ? " kitty " : " xterm ") << c.bytes;
  }
  // Without a DOS table the keymap's own order decides, as before: the key
  // with the fewest modifiers, the 102nd key last.
  EXPECT_EQ(words_after("<", false, compiled_layout("se")), "2C3C");
}

// win32-input-mode names each key's position by its scan code: a German
// keyboard in Windows Terminal needs no layout here (CSI Vk;Sc;Uc;Kd;Cs;Rc _).
TEST(LayoutInput, Win32InputModeGivesTheKeysPositionWhateverTheLayout) {
  struct {
    const char* bytes;
    const char* word;
  } cases[] = {
      {"\x1b[90;21;122;1;0;1_", "2C7A"},   // z: VK_Z on the US Y key
      {"\x1b[90;21;0;1;2;1_", "1500"},     // Alt+Z
      {"\x1b[90;21;26;1;8;1_", "2C1A"},    // Ctrl+Z
      {"\x1b[192;39;246;1;0;1_", "2794"},  // ö: VK_OEM_3 on the US ; key
      {"\x1b[192;39;0;1;2;1_", "2700"},    // Alt+Ö
      {"\x1b[226;86;60;1;0;1_", "563C"},   // <: VK_OEM_102, the 102nd key
      {"\x1b[81;16;64;1;9;1_", "1040"},    // AltGr+Q: right Alt with left Ctrl
  };
  for (const auto& c : cases) {
    EXPECT_EQ(words_after(c.bytes, false, KeyboardLayout()), c.word) << c.bytes;
    EXPECT_EQ(words_after(c.bytes, false, compiled_layout("de")), c.word) << c.bytes;
  }
}

TEST(LayoutInput, UsLayoutDecodesEveryMeasuredTerminalRowAsBefore) {
  int compared = 0;
  for (const auto& row : read_tsv("terminal_keys.tsv")) {
    const std::string& encoding = row[0];
    const std::string bytes = unescape_bytes(row[3]);
    const bool kitty = encoding.starts_with("kitty-");
    const std::string before = words_after(bytes, kitty, KeyboardLayout(), false);
    EXPECT_EQ(words_after(bytes, kitty, compiled_layout("us")), before)
        << encoding << " | " << row[1] << " | " << row[2] << " | " << row[3];
    EXPECT_EQ(words_after(bytes, kitty, KeyboardLayout()), before) << encoding << " " << row[3];
    // With DOS's US table, as the terminal console loads it.
    EXPECT_EQ(words_after(bytes, kitty, compiled_layout("us"), true, find_dos_layout("us")), before)
        << "DOS us " << encoding << " | " << row[1] << " | " << row[2] << " | " << row[3];
    ++compared;
  }
  EXPECT_GT(compared, 1000);
}

}  // namespace
