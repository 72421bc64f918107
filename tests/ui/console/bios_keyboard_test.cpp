// The BIOS keyboard against the measured keystroke table: every row's stored
// word read back through both INT 16h services, plus the keystrokes with side
// effects (Ins, Ctrl+Break, lock keys) and the modifier priority.
#include "ui/console/bios_keyboard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tsv_helpers.h"
#include "ui/console/cp437.h"
#include "ui/console/dos_keyboard.h"

namespace {

struct TsvRow {
  int line;
  std::string key, modifiers, num_lock, enhanced, standard;
};

std::vector<TsvRow> read_bios_keys() {
  std::vector<TsvRow> rows;
  int number = 2;
  for (const auto& f : read_tsv("bios_keys.tsv")) {
    rows.push_back(TsvRow{number++, f[0], f[1], f[2], f[3], f[4]});
  }
  return rows;
}

unsigned modifier_of(const std::string& name) {
  if (name == "Shift")
    return mod_shift;
  if (name == "Ctrl")
    return mod_ctrl;
  if (name == "Alt")
    return mod_alt;
  return mod_none;
}

std::string hex(std::optional<std::uint16_t> word) {
  if (!word)
    return "nothing";
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", *word);
  return text;
}

std::optional<std::uint16_t> expected(const std::string& field) {
  if (field == "none" || field == "discarded")
    return std::nullopt;
  return static_cast<std::uint16_t>(std::stoul(field, nullptr, 16));
}

// Only the DOS keyboard puts words in the buffer: no key source can store one
// past the rules that make it.
template <class Keyboard>
concept stores_words = requires(Keyboard& keyboard) {
  keyboard.store_keystroke(std::uint16_t{});
};
template <class Keyboard>
concept breaks = requires(Keyboard& keyboard) {
  keyboard.ctrl_break();
};
static_assert(!stores_words<BiosKeyboard> && !breaks<BiosKeyboard>);
static_assert(breaks<DosKeyboard>);

TEST(BiosKeyboard, EveryTableRowReadsBackThroughBothServices) {
  std::vector<TsvRow> rows = read_bios_keys();
  ASSERT_GT(rows.size(), 390u);
  int checked = 0;
  for (const TsvRow& row : rows) {
    if (row.key.starts_with("Alt-compose"))
      continue;  // typed text, not one key
    PcKey key = pc_key_from_name(row.key);
    ASSERT_NE(key, PcKey::none) << "line " << row.line << ": unknown key " << row.key;
    std::vector<bool> num_states = row.num_lock == "any" ? std::vector<bool>{false, true}
                                                         : std::vector<bool>{row.num_lock == "on"};
    for (bool num_lock : num_states) {
      SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row.key + " " + row.modifiers +
                   (num_lock ? " NumLock on" : " NumLock off"));
      for (bool enhanced : {true, false}) {
        BiosKeyboard keyboard;
        keyboard.set_shift_flags(num_lock ? shift_num_lock : 0);
        DosKeyboard(keyboard).press(key, modifier_of(row.modifiers));
        std::uint16_t peeked = 0xFFFF;
        bool waiting = keyboard.check(enhanced, peeked);
        std::optional<std::uint16_t> read = keyboard.read(enhanced);
        std::optional<std::uint16_t> want = expected(enhanced ? row.enhanced : row.standard);
        EXPECT_EQ(hex(read), hex(want)) << (enhanced ? "function 10h" : "function 00h");
        EXPECT_EQ(waiting, want.has_value());
        if (waiting) {
          EXPECT_EQ(hex(peeked), hex(want)) << "peek differs from read";
        }
        EXPECT_TRUE(keyboard.empty());
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 500);
}

TEST(BiosKeyboard, NamesRoundTripAndBothSpellingsAreKnown) {
  for (auto k = 1u; k < static_cast<unsigned>(PcKey::count); ++k) {
    auto key = static_cast<PcKey>(k);
    EXPECT_EQ(pc_key_from_name(pc_key_name(key)), key) << "key " << k;
  }
  EXPECT_EQ(pc_key_from_name("Gray Del"), PcKey::gray_delete);
  EXPECT_EQ(pc_key_from_name("Gray Delete"), PcKey::gray_delete);
  EXPECT_EQ(pc_key_from_name("PrtScr"), PcKey::print_screen);
  EXPECT_EQ(pc_key_from_name("PrintScreen"), PcKey::print_screen);
  EXPECT_EQ(pc_key_from_name("Hyper"), PcKey::none);
}

TEST(BiosKeyboard, ModifierPriorityAndCapsLock) {
  struct Case {
    PcKey key;
    unsigned modifiers;
    std::uint8_t shift;
    std::optional<std::uint16_t> word;
  } cases[] = {
      {PcKey::a, mod_ctrl | mod_shift, 0, 0x1E01},          // Ctrl beats Shift
      {PcKey::a, mod_alt | mod_ctrl, 0, 0x1E00},            // Alt beats Ctrl
      {PcKey::a, mod_none, shift_caps_lock, 0x1E41},        // CapsLock: capital
      {PcKey::a, mod_shift, shift_caps_lock, 0x1E61},       // Shift undoes it
      {PcKey::a, mod_ctrl, shift_caps_lock, 0x1E01},        // no effect on Ctrl
      {PcKey::digit_1, mod_none, shift_caps_lock, 0x0231},  // letters only
      {PcKey::pad_7, mod_shift, shift_num_lock, 0x4700},    // Shift reverses NumLock
      {PcKey::left_shift, mod_none, 0, std::nullopt},       // modifier keys store nothing
      {PcKey::print_screen, mod_none, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    BiosKeyboard keyboard;
    keyboard.set_shift_flags(c.shift);
    DosKeyboard(keyboard).press(c.key, c.modifiers);
    EXPECT_EQ(hex(keyboard.read(true)), hex(c.word))
        << pc_key_name(c.key) << " modifiers " << c.modifiers;
  }
}

TEST(BiosKeyboard, InsToggleAndLockKeys) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  keyboard.press(PcKey::gray_insert, mod_none);
  EXPECT_EQ(keyboard.shift_flags(), shift_insert);
  keyboard.press(PcKey::pad_0, mod_none);  // NumLock off: Pad 0 is Ins
  EXPECT_EQ(keyboard.shift_flags(), 0);
  keyboard.press(PcKey::num_lock, mod_none);
  keyboard.press(PcKey::pad_0, mod_none);  // now types '0': no toggle
  EXPECT_EQ(keyboard.shift_flags(), shift_num_lock);
  keyboard.press(PcKey::caps_lock, mod_none);
  keyboard.press(PcKey::scroll_lock, mod_none);
  EXPECT_EQ(keyboard.shift_flags(), shift_num_lock | shift_caps_lock | shift_scroll_lock);
  EXPECT_EQ(bios.size(), 3u);  // the Ins keystrokes are still stored
}

TEST(BiosKeyboard, CtrlBreakFlushesAndStoresZero) {
  BiosKeyboard keyboard;
  DosKeyboard keys(keyboard);
  keys.press(PcKey::a, mod_none);
  keys.press(PcKey::b, mod_none);
  keys.press(PcKey::pause, mod_ctrl);
  EXPECT_EQ(keyboard.size(), 1u);
  EXPECT_EQ(hex(keyboard.read(false)), "0x0000");
  keys.press(PcKey::pause, mod_none);  // plain Pause stores nothing
  EXPECT_TRUE(keyboard.empty());
}

TEST(BiosKeyboard, StandardPeekDiscardsWhatItWouldDrop) {
  BiosKeyboard keyboard;
  DosKeyboard keys(keyboard);
  keys.press(PcKey::f11, mod_none);      // 8500h: scan above 84h
  keys.press(PcKey::esc, mod_alt);       // fill-in 01F0h
  keys.press(PcKey::gray_up, mod_ctrl);  // 8DE0h: dropped, not converted
  keys.press(PcKey::a, mod_none);
  std::uint16_t ax = 0;
  ASSERT_TRUE(keyboard.check(false, ax));
  EXPECT_EQ(hex(ax), "0x1E61");
  EXPECT_EQ(keyboard.size(), 1u) << "01h leaves the dropped words in the buffer";
  keys.press(PcKey::f11, mod_none);
  // Characters no key types, stored at scan 0 as Alt+keypad entry gives them.
  keys.key({PcKey::none, mod_none, cp437_to_unicode(0xF0)});  // F0h: scan 0 is not a fill-in
  keys.key({PcKey::none, mod_none, cp437_to_unicode(0xE0)});  // E0h keeps its char
  EXPECT_EQ(hex(keyboard.read(false)), "0x1E61");
  EXPECT_EQ(hex(keyboard.read(false)), "0x00F0");
  EXPECT_EQ(hex(keyboard.read(false)), "0x00E0");
  EXPECT_FALSE(keyboard.check(false, ax));
}

// The word of a key event: the physical key, what it typed, the locks.
TEST(BiosKeyboard, KeystrokeWordOfAnEvent) {
  struct Case {
    const char* what;
    KeyEvent event;
    std::uint8_t shift;
    std::optional<std::uint16_t> word;
  } cases[] = {
      {"a key alone", {PcKey::f1}, 0, 0x3B00},
      {"a key and its text", {PcKey::a, mod_none, U'a'}, 0, 0x1E61},
      {"text alone takes its US key", {PcKey::none, mod_none, U'A'}, 0, 0x1E41},
      {"text of no US key: scan 0", {PcKey::none, mod_none, U'\u00e9'}, 0, 0x0082},
      {"text not in the code page", {PcKey::none, mod_none, U'\u20ac'}, 0, std::nullopt},
      // Letters take the US key that carries them, as DOS gives them.
      {"another layout's letter on a key", {PcKey::z, mod_none, U'y'}, 0, 0x1579},
      {"Shift text keeps the key's scan", {PcKey::digit_2, mod_shift, U'"'}, 0, 0x0322},
      {"Ctrl drops the text", {PcKey::a, mod_ctrl, U'a'}, 0, 0x1E01},
      {"CapsLock on the table word", {PcKey::a}, shift_caps_lock, 0x1E41},
      {"NumLock on the keypad", {PcKey::pad_8}, shift_num_lock, 0x4838},
      {"a control as text is the key", {PcKey::enter, mod_none, U'\r'}, 0, 0x1C0D},
      {"a release stores nothing", {PcKey::a, mod_none, U'a', true}, 0, std::nullopt},
      {"a modifier key stores nothing", {PcKey::left_ctrl}, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hex(dos_stored_word(c.event, c.shift)), hex(c.word)) << c.what;
}

TEST(BiosKeyboard, KeyEventsDriveTheShiftByte) {
  BiosKeyboard bios;
  DosKeyboard keyboard(bios);
  keyboard.key({PcKey::left_shift});
  keyboard.key({PcKey::right_ctrl});
  EXPECT_EQ(keyboard.shift_flags(), shift_left | shift_ctrl);
  keyboard.key({PcKey::left_shift, mod_none, 0, true});
  EXPECT_EQ(keyboard.shift_flags(), shift_ctrl);
  keyboard.key({PcKey::right_ctrl, mod_none, 0, true});
  keyboard.key({PcKey::caps_lock});
  keyboard.key({PcKey::caps_lock, mod_none, 0, true});  // a lock key's release changes nothing
  EXPECT_EQ(keyboard.shift_flags(), shift_caps_lock);
  keyboard.key({PcKey::a});
  keyboard.key({PcKey::gray_insert});
  EXPECT_EQ(keyboard.shift_flags(), shift_caps_lock | shift_insert);
  EXPECT_EQ(hex(bios.read(true)), "0x1E41");
  EXPECT_EQ(hex(bios.read(true)), "0x52E0");
  keyboard.key({PcKey::b});
  keyboard.key({PcKey::pause, mod_ctrl});  // Ctrl+Break flushes
  EXPECT_EQ(hex(bios.read(true)), "0x0000");
  EXPECT_TRUE(bios.empty());
}

}  // namespace
