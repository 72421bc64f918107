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
#include "tests/ui/console/caps_lock_words.h"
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
      // kitty's reports tell the 102nd key from Shift+comma, which bytes do not.
      {"us", "us", "\x1b[60u", true, "565C"},          // the 102nd key: DOS's US \ there
      {"us", "us", "\x1b[44:60;2;60u", true, "333C"},  // Shift+comma
      {"us", "us", "<", true, "333C"},                 // < pasted: the key that types it
      {"gb", "uk", "\x1b[92::60u", true, "565C"},      // British 102nd key, base key <
      // Text pasted in kitty is placed as xterm's is: French ; on its own key,
      // not on the US ; key (French M).
      {"fr", "fr", ";", true, "333B"},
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

// kitty reports the real Shift and the CapsLock bit: with CapsLock on, the DOS
// table's CapsLock columns make the word, whatever level the host typed the
// text on (French CapsLock+1: the host's &, DOS's 1).
TEST(LayoutInput, KittyWithCapsLockGivesTheDosLayoutsCapsLockColumns) {
  struct {
    const char* bytes;
    const char* word;
  } cases[] = {
      {"\x1b[38::49;65u", "0231"},      // CapsLock + the 1 key, no text reported
      {"\x1b[38::49;65;38u", "0231"},   // the same with the host's text, &
      {"\x1b[38::49;66;49u", "0226"},   // Shift+CapsLock: DOS's &
      {"\x1b[38::49;1;38u", "0226"},    // CapsLock off: &
      {"\x1b[97::113;65;65u", "1E41"},  // A on the US Q key
      {"\x1b[38::49;69u", "-"},         // Ctrl+1: DOS stores nothing
      {"\x1b[57358ue", "1265"},         // text as bytes, a paste: the host's, CapsLock or not
  };
  for (const auto& c : cases)
    EXPECT_EQ(words_after(c.bytes, true, compiled_layout("fr"), true, find_dos_layout("fr")),
              c.word)
        << c.bytes;

  // Every key of every layout, as kitty reports it with flags 31: the host's
  // unshifted character with the US key as base, the text the host types with
  // CapsLock (X's CapsLock changes the case of keys whose two levels are a
  // letter's two cases).
  const std::string misses = caps_lock_misses([](const DosLayout& dos, PcKey key, bool shift) {
    const KeyboardLayout& host = compiled_layout(xkb_name_for_dos(dos.name));
    const PcKeyInfo& info = pc_key_info(key);
    const char32_t plain = host.character_at(info.scan, false);
    const char32_t shifted = host.character_at(info.scan, true);
    char32_t text = shift ? shifted : plain;
    const bool latin_small = (plain >= U'a' && plain <= U'z') ||
                             (plain >= U'\u00E0' && plain <= U'\u00FE' && plain != U'\u00F7');
    const bool letter_pair = latin_small && shifted == plain - 0x20;
    if (letter_pair)
      text = shift ? plain : shifted;
    if (text == 0 && key == PcKey::space)
      text = plain;  // one level: Shift types the space too
    if (text == 0)
      return words_after("", true, host, true, &dos);  // a dead key: kitty sends nothing
    // kitty's base key for the 102nd key is the US keymap's < there.
    const std::uint32_t us =
        key == PcKey::extra_backslash ? U'<' : static_cast<unsigned char>(info.plain);
    const std::uint32_t code = plain != 0 ? static_cast<std::uint32_t>(plain) : us;
    std::string bytes = "\x1b[" + std::to_string(code);
    if (code != us)
      bytes += "::" + std::to_string(us);
    bytes += ";" + std::to_string(1 + (shift ? 1 : 0) + 64);
    if (text != 0)
      bytes += ";" + std::to_string(static_cast<std::uint32_t>(text));
    return words_after(bytes + "u", true, host, true, &dos);
  });
  // Every key of every layout, the 102nd key (kitty's <, as the comma key
  // with Shift would read) and French Shift+² (the host's ~, as the US key
  // types it) included.
  EXPECT_EQ(misses, "");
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
