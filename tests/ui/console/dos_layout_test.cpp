// The compiled-in DOS layouts against measurements made apart from them: the
// German reference table, the BIOS's own US words, and the figures the layout
// notes and the issue tracker quote; then which DOS layout a host name means.
#include "ui/console/dos_layout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/tsv_helpers.h"
#include "ui/console/bios_keyboard.h"

namespace {

std::uint16_t word_at(const DosLayout& layout, PcKey key, DosLevel level) {
  const DosKeyRow* row = find_dos_key(layout, key);
  return row ? row->word[static_cast<std::size_t>(level)] : 0;
}

// What DOS stores for a dead key, then the key at that level: the rule the
// tables are generated under (dos_layout.h).
std::vector<std::uint16_t> after_dead(const DosLayout& layout, const DosDeadKey& dead, PcKey key,
                                      DosLevel level) {
  const auto scan = static_cast<std::uint16_t>(pc_key_info(key).scan << 8);
  if (const DosCompose* c = find_dos_compose(dead, key, level))
    return {static_cast<std::uint16_t>(scan | c->result)};
  return {static_cast<std::uint16_t>(scan | dead.accent), word_at(layout, key, level)};
}

const DosLayout& layout_named(std::string_view name) {
  const DosLayout* layout = find_dos_layout(name);
  EXPECT_NE(layout, nullptr) << name;
  static const DosLayout none{};
  return layout ? *layout : none;
}

// A key of the reference table's keys column: an X keycode (evdev code + 8,
// the set-1 scan code for the main block) or a letter typed by keysym, which
// on the German keymap puts y and z on each other's keys.
struct Stroke {
  PcKey key;
  DosLevel level;
};
Stroke reference_stroke(const std::string& typed) {
  static const std::map<std::string, DosLevel> levels = {
      {"", DosLevel::plain},     {"shift+", DosLevel::shift},
      {"108+", DosLevel::altgr}, {"shift+108+", DosLevel::shift_altgr},
      {"ctrl+", DosLevel::ctrl}, {"alt+", DosLevel::alt}};
  const std::size_t split = typed.find_last_of('+') + 1;
  const std::string key = typed.substr(split);
  PcKey pc = PcKey::none;
  if (key == "space") {
    pc = PcKey::space;
  } else if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
    const char c = key[0] == 'y' ? 'z' : key[0] == 'z' ? 'y' : key[0];
    pc = static_cast<PcKey>(static_cast<int>(PcKey::a) + (c - 'a'));
  } else {
    pc = pc_key_for_scan(static_cast<std::uint8_t>(std::stoi(key) - 8), false);
  }
  return {pc, levels.at(typed.substr(0, split))};
}

TEST(DosLayout, GermanTableIsTheReferenceMeasurement) {
  const DosLayout& gr = layout_named("gr");
  ASSERT_EQ(gr.code_page, 437);
  int compared = 0;
  for (const auto& row : read_tsv("dos_layout_de.tsv")) {
    if (row[0].empty() || row[0][0] == '#' || row[0] == "label")
      continue;
    const std::string& typed = row[1];
    const std::uint16_t expected = row[3] == "-" ? 0 : std::stoi(row[3], nullptr, 16);
    const std::size_t space = typed.find(' ');
    const Stroke first = reference_stroke(typed.substr(0, space));
    const DosDeadKey* dead = find_dos_dead_key(gr, first.key, first.level);
    if (space == std::string::npos) {
      // Measured with F12 after it: a dead key alone shows its accent with F12's scan.
      const std::uint16_t got = dead ? 0x5800 | dead->accent : word_at(gr, first.key, first.level);
      EXPECT_EQ(got, expected) << row[0];
    } else {
      ASSERT_NE(dead, nullptr) << row[0];
      const Stroke then = reference_stroke(typed.substr(space + 1));
      const std::vector<std::uint16_t> got = after_dead(gr, *dead, then.key, then.level);
      EXPECT_EQ(got.front(), expected) << row[0];
    }
    ++compared;
  }
  EXPECT_EQ(compared, 134);
}

// The BIOS table is the one researched from the technical references, not measured here.
TEST(DosLayout, UsTableIsTheBiosWordOfEveryCharacterKey) {
  const DosLayout& us = layout_named("us");
  ASSERT_EQ(us.keys.size(), 49u);
  const struct {
    DosLevel level;
    unsigned mods;
    bool caps;
  } levels[] = {{DosLevel::plain, mod_none, false},
                {DosLevel::shift, mod_shift, false},
                {DosLevel::ctrl, mod_ctrl, false},
                {DosLevel::alt, mod_alt, false},
                {DosLevel::caps, mod_none, true},
                {DosLevel::shift_caps, mod_shift, true},
                // No AltGr on the US layout: the right Alt key is Alt.
                {DosLevel::altgr, mod_alt, false},
                {DosLevel::shift_altgr, mod_alt, false}};
  for (const DosKeyRow& row : us.keys) {
    for (const auto& l : levels) {
      const std::optional<std::uint16_t> stored = bios_stored_word(row.key, l.mods, false, l.caps);
      EXPECT_EQ(row.word[static_cast<std::size_t>(l.level)],
                stored ? enhanced_read_rule(*stored) : 0)
          << pc_key_name(row.key) << " level " << static_cast<int>(l.level);
    }
  }
  EXPECT_TRUE(us.dead_keys.empty());
}

TEST(DosLayout, EveryLayoutCoversEveryCharacterKeyInItsStoredCodePage) {
  const std::map<std::string_view, std::uint16_t> code_pages = {
      {"us", 437}, {"gr", 437}, {"fr", 437}, {"uk", 437}, {"sp", 437}, {"it", 437},
      {"sv", 437}, {"no", 850}, {"dk", 850}, {"su", 437}, {"po", 850}, {"be", 437},
      {"sg", 437}, {"sf", 437}, {"nl", 437}, {"la", 437}, {"cf", 850}};
  for (const DosLayout& layout : dos_layouts()) {
    ASSERT_TRUE(code_pages.count(layout.name)) << layout.name;
    EXPECT_EQ(layout.code_page, code_pages.at(layout.name)) << layout.name;
    EXPECT_EQ(layout.keys.size(), 49u) << layout.name;
    for (const DosKeyRow& row : layout.keys)
      EXPECT_NE(pc_key_info(row.key).plain, 0) << layout.name << " " << pc_key_name(row.key);
    for (const DosDeadKey& dead : layout.dead_keys)
      EXPECT_EQ(word_at(layout, dead.key, dead.level), 0) << layout.name;
  }
}

TEST(DosLayout, QuotedWords) {
  const struct {
    std::string_view layout;
    PcKey key;
    DosLevel level;
    std::uint16_t word;
  } cases[] = {
      {"gr", PcKey::semicolon, DosLevel::plain, 0x2794},        // ö
      {"gr", PcKey::extra_backslash, DosLevel::plain, 0x563C},  // < on the 102nd key
      {"gr", PcKey::q, DosLevel::altgr, 0x1040},                // @
      {"gr", PcKey::e, DosLevel::altgr, 0x1200},                // €: none in 437
      {"gr", PcKey::y, DosLevel::plain, 0x2C7A},                // z: the US Z key's scan
      {"fr", PcKey::digit_2, DosLevel::plain, 0x0382},          // é
      {"fr", PcKey::digit_0, DosLevel::altgr, 0x0B40},          // AltGr+à, @
      {"fr", PcKey::q, DosLevel::plain, 0x1E61},                // a: the US A key's scan
      {"fr", PcKey::q, DosLevel::alt, 0x1000},                  // Alt: the physical key
      {"no", PcKey::semicolon, DosLevel::plain, 0x279B},        // ø
      {"no", PcKey::semicolon, DosLevel::shift, 0x279D},        // Ø
      {"dk", PcKey::apostrophe, DosLevel::plain, 0x289B},       // ø
      {"dk", PcKey::apostrophe, DosLevel::shift, 0x289D},       // Ø
      {"sv", PcKey::digit_8, DosLevel::ctrl, 0x091B},           // Ctrl on AltGr [
      {"sv", PcKey::digit_9, DosLevel::ctrl, 0x0A1D},           // Ctrl on AltGr ]
      {"sv", PcKey::minus, DosLevel::ctrl, 0x0C1C},             // Ctrl on AltGr \ .
      {"sv", PcKey::extra_backslash, DosLevel::plain, 0x563C},
      {"su", PcKey::extra_backslash, DosLevel::plain, 0x563C},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_at(layout_named(c.layout), c.key, c.level), c.word)
        << c.layout << " " << pc_key_name(c.key) << " level " << static_cast<int>(c.level);
  }
}

TEST(DosLayout, DeadKeys) {
  const DosLayout& gr = layout_named("gr");
  const DosDeadKey* circumflex = find_dos_dead_key(gr, PcKey::grave, DosLevel::plain);
  ASSERT_NE(circumflex, nullptr);
  EXPECT_EQ(after_dead(gr, *circumflex, PcKey::a, DosLevel::plain),
            std::vector<std::uint16_t>{0x1E83});  // â
  EXPECT_EQ(after_dead(gr, *circumflex, PcKey::space, DosLevel::plain),
            std::vector<std::uint16_t>{0x395E});
  // No B with a circumflex: the accent with B's scan, then b.
  EXPECT_EQ(after_dead(gr, *circumflex, PcKey::b, DosLevel::plain),
            (std::vector<std::uint16_t>{0x305E, 0x3062}));
  // Composing takes the physical key's scan, not the US letter's: German
  // dead ´ then the key that types y gives ý only where the code page has it.
  const DosDeadKey* acute = find_dos_dead_key(gr, PcKey::equals, DosLevel::plain);
  ASSERT_NE(acute, nullptr);
  EXPECT_EQ(after_dead(gr, *acute, PcKey::z, DosLevel::plain),
            (std::vector<std::uint16_t>{0x2C27, 0x1579}));
  const DosLayout& fr = layout_named("fr");
  const DosDeadKey* fr_circumflex = find_dos_dead_key(fr, PcKey::left_bracket, DosLevel::plain);
  ASSERT_NE(fr_circumflex, nullptr);
  EXPECT_EQ(after_dead(fr, *fr_circumflex, PcKey::q, DosLevel::plain),
            std::vector<std::uint16_t>{0x1083});  // â on the key that types a
  EXPECT_NE(find_dos_dead_key(fr, PcKey::digit_2, DosLevel::altgr), nullptr);  // ~
  EXPECT_TRUE(layout_named("it").dead_keys.empty());
}

TEST(DosLayout, HostLayoutNames) {
  const struct {
    std::string_view layout, variant, dos;
  } xkb[] = {
      {"de", "", "gr"},
      {"de", "nodeadkeys", "gr"},  // dead keys only: the layout's own table
      {"de", "neo", ""},           // another arrangement
      {"fr", "oss", "fr"},
      {"fr", "bepo", ""},
      {"gb", "", "uk"},
      {"gb", "mac", ""},
      {"fi", "", "su"},
      {"ch", "", "sg"},
      {"ch", "fr_nodeadkeys", "sf"},
      {"ca", "", "cf"},
      {"ca", "eng", "us"},
      {"ca", "multix", ""},
      {"latam", "", "la"},
      {"ru", "", ""},
  };
  for (const auto& c : xkb) {
    const DosLayout* got = dos_layout_for_xkb(c.layout, c.variant);
    EXPECT_EQ(got ? got->name : "", c.dos) << c.layout << "(" << c.variant << ")";
  }
  // Each table's code names an xkb layout that comes back to it: the way an
  // emulator's KEYB code reaches the terminal's reverse map.
  for (const DosLayout& layout : dos_layouts()) {
    const std::string name = xkb_name_for_dos(layout.name);
    const DosLayout* back = dos_layout_named(name);
    EXPECT_EQ(back ? back->name : "", layout.name) << name;
  }
  EXPECT_EQ(xkb_name_for_dos("gr"), "de");
  EXPECT_EQ(xkb_name_for_dos("sf"), "ch(fr)");
  EXPECT_EQ(xkb_name_for_dos("ru"), "");
  const struct {
    std::uint16_t id;
    std::string_view dos;
  } windows[] = {
      {0x0409, "us"}, {0x0809, "uk"}, {0x0C09, "us"}, {0x0407, "gr"}, {0x0C07, "gr"},
      {0x0807, "sg"}, {0x040C, "fr"}, {0x080C, "be"}, {0x0C0C, "cf"}, {0x100C, "sf"},
      {0x0413, "nl"}, {0x0813, "be"}, {0x0C0A, "sp"}, {0x080A, "la"}, {0x0410, "it"},
      {0x041D, "sv"}, {0x0414, "no"}, {0x0814, "no"}, {0x0406, "dk"}, {0x040B, "su"},
      {0x0816, "po"}, {0x0416, ""},   {0x0419, ""},
  };
  for (const auto& c : windows) {
    const DosLayout* got = dos_layout_for_windows(c.id);
    EXPECT_EQ(got ? got->name : "", c.dos) << std::hex << c.id;
  }
}

// --layout on Windows: DOS's own code, or the xkb name Linux takes.
TEST(DosLayout, ANamedLayoutIsAKeybCodeOrAnXkbName) {
  const struct {
    std::string_view name, dos;
  } cases[] = {
      {"gr", "gr"},     {"de", "gr"}, {"de(nodeadkeys)", "gr"},
      {"ch(fr)", "sf"}, {"ch", "sg"}, {"sg", "sg"},
      {"gb", "uk"},     {"es", "sp"}, {"de(neo)", ""},
      {"de(", ""},      {"xx", ""},   {"", ""},
  };
  for (const auto& c : cases) {
    const DosLayout* got = dos_layout_named(c.name);
    EXPECT_EQ(got ? got->name : "", c.dos) << c.name;
  }
}

}  // namespace
