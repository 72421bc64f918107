// Key records as the Windows console gives them (the rows measured under wine's
// windowed console, with the native console's Ctrl+Break) against the words
// the enhanced BIOS stores, read back with INT 16h function 10h.
#include "ui/console/windows/win_key_map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t enh = win_enhanced, lctrl = win_left_ctrl, rctrl = win_right_ctrl,
                        lalt = win_left_alt, ralt = win_right_alt, shift = win_shift,
                        num = win_num_lock, caps = win_caps_lock;

struct Rec {
  std::uint16_t vk, scan;
  char32_t ch;
  std::uint32_t state;
};

WinKeyRecord down(const Rec& r) {
  return WinKeyRecord{r.vk, r.scan, r.state, r.ch, true};
}
WinKeyRecord up(const Rec& r) {
  return WinKeyRecord{r.vk, r.scan, r.state, 0, false};
}

std::string words(BiosKeyboard& keyboard) {
  std::string out;
  while (auto word = keyboard.read(true)) {
    char text[8];
    std::snprintf(text, sizeof text, "%s%04X", out.empty() ? "" : " ", *word);
    out += text;
  }
  return out;
}

// One key pressed and let go, with its modifiers already held.
std::string typed(const Rec& r, std::uint8_t start_flags = 0) {
  WinKeyMap map;
  BiosKeyboard keyboard;
  keyboard.set_shift_flags(start_flags);
  map.apply(down(r), keyboard);
  map.apply(up(r), keyboard);
  return words(keyboard);
}

struct Row {
  const char* name;
  Rec record;
  const char* stored;  // "" when the keystroke stores nothing
};

// US layout: the measured down events (vk, scan, char, control state).
const Row us_rows[] = {
    {"F11", {0x7A, 0x57, 0, 0}, "8500"},
    {"F12", {0x7B, 0x58, 0, 0}, "8600"},
    {"Ctrl+Left", {0x25, 0x4B, 0, lctrl | enh}, "73E0"},
    {"Pad Enter", {0x0D, 0x1C, 0x0D, enh}, "E00D"},
    {"Enter", {0x0D, 0x1C, 0x0D, 0}, "1C0D"},
    {"Pad 5, NumLock off", {0x0C, 0x4C, 0, 0}, "4C00"},
    {"Gray Insert", {0x2D, 0x52, 0, enh}, "52E0"},
    {"Pad Ins, NumLock off", {0x2D, 0x52, 0, 0}, "5200"},
    {"Gray Delete", {0x2E, 0x53, 0, enh}, "53E0"},
    {"Pad Del, NumLock off", {0x2E, 0x53, 0, 0}, "5300"},
    {"Alt+A", {0x41, 0x1E, 'a', lalt}, "1E00"},
    {"Ctrl+2", {0x32, 0x03, 0, lctrl}, "0300"},
    {"Shift+Tab", {0x09, 0x0F, 0x09, shift}, "0F00"},
    {"Ctrl+Tab", {0x09, 0x0F, 0, lctrl}, "9400"},
    {"Ctrl+C is Ctrl-Break", {0x43, 0x2E, 0x03, lctrl}, "0000"},
    {"Pause", {0x13, 0x45, 0, 0}, ""},
    {"Ctrl+Break, native", {0x03, 0x46, 0, lctrl | enh}, "0000"},
    {"Ctrl+Break, wine", {0x03, 0x45, 0, lctrl}, "0000"},
    {"Pad /", {0x6F, 0x35, '/', enh}, "E02F"},
    {"PrtScr", {0x2C, 0x37, 0, enh}, ""},
    {"Alt+F4", {0x73, 0x3E, 0, lalt}, "6B00"},
    {"Pad 5, NumLock on", {0x65, 0x4C, '5', num}, "4C35"},
    {"Pad Ins, NumLock on", {0x60, 0x52, '0', num}, "5230"},
    {"Shift+Pad 8, NumLock on: Shift let go for it", {0x26, 0x48, 0, num}, "4800"},
    {"Shift+Pad Del, NumLock on", {0x2E, 0x53, 0, num}, "5300"},
    {"Right Ctrl", {0x11, 0x1D, 0, rctrl | enh}, ""},
    {"Right Alt", {0x12, 0x38, 0, ralt | enh}, ""},
    {"Right Shift", {0x10, 0x36, 0, shift}, ""},
    {"NumLock", {0x90, 0x45, 0, num | enh}, ""},
    {"Shift+A", {0x41, 0x1E, 'A', shift}, "1E41"},
    {"A with CapsLock", {0x41, 0x1E, 'A', caps}, "1E41"},
    {"Shift+A with CapsLock", {0x41, 0x1E, 'a', shift | caps}, "1E61"},
    {"Ctrl+A", {0x41, 0x1E, 0x01, lctrl}, "1E01"},
    {"Space", {0x20, 0x39, ' ', 0}, "3920"},
    {"Esc", {0x1B, 0x01, 0x1B, 0}, "011B"},
};

// German layout: the words DOS stores for the same physical keys.
const Row german_rows[] = {
    {"o umlaut on the ; key", {0xC0, 0x27, U'\u00F6', 0}, "2794"},
    {"sharp s on the - key", {0xDB, 0x0C, U'\u00DF', 0}, "0CE1"},
    {"z on the Y key: the US Z key's scan", {0x5A, 0x15, 'z', 0}, "2C7A"},
    {"y on the Z key", {0x59, 0x2C, 'y', 0}, "1579"},
    {"AltGr+Q is @", {0x51, 0x10, '@', ralt | lctrl}, "1040"},
    {"Ctrl+Z on the Y key", {0x5A, 0x15, 0x1A, lctrl}, "2C1A"},
    {"Alt+Z: the physical key", {0x5A, 0x15, 'z', lalt}, "1500"},
    {"the 102nd key's <", {0xE2, 0x56, '<', 0}, "563C"},
    {"# on the \\ key", {0xBF, 0x2B, '#', 0}, "2B23"},
    {"+ on the ] key", {0xBB, 0x1B, '+', 0}, "1B2B"},
    {"dead ^ then space", {0x20, 0x39, '^', 0}, "395E"},
    {"no CP437 character", {0x45, 0x12, U'\u20AC', ralt | lctrl}, ""},
};

TEST(WinKeyMap, UsLayoutRecordsStoreTheBiosWords) {
  for (const Row& row : us_rows) {
    EXPECT_EQ(typed(row.record), row.stored) << row.name;
  }
}

TEST(WinKeyMap, OtherLayoutsStoreTheirCharacterWithThePhysicalScan) {
  for (const Row& row : german_rows) {
    EXPECT_EQ(typed(row.record), row.stored) << row.name;
  }
}

TEST(WinKeyMap, ShiftByteFollowsDownsAndUpsOnly) {
  WinKeyMap map;
  BiosKeyboard keyboard;
  const Rec right_shift{0x10, 0x36, 0, shift}, left_shift{0x10, 0x2A, 0, shift};
  map.apply(down(right_shift), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), shift_right);
  map.apply(down(left_shift), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), shift_right | shift_left);
  map.apply(up(Rec{0x10, 0x36, 0, shift}), keyboard);  // left still held
  EXPECT_EQ(keyboard.shift_flags(), shift_left);
  map.apply(up(Rec{0x10, 0x2A, 0, 0}), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), 0);

  const Rec right_ctrl{0x11, 0x1D, 0, rctrl | enh};
  map.apply(down(right_ctrl), keyboard);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0x0400 | shift_ctrl);
  map.apply(down(Rec{0x12, 0x38, 0, lalt | rctrl}), keyboard);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0x0600 | shift_ctrl | shift_alt);
  map.apply(up(Rec{0x11, 0x1D, 0, lalt | enh}), keyboard);
  map.apply(up(Rec{0x12, 0x38, 0, 0}), keyboard);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0);

  // Locks come from the control state; NumLock held shows in the high byte.
  map.apply(down(Rec{0x90, 0x45, 0, num | enh}), keyboard);
  EXPECT_EQ(keyboard.extended_shift_flags(), 0x2000 | shift_num_lock);
  map.apply(up(Rec{0x90, 0x45, 0, num | enh}), keyboard);
  EXPECT_EQ(keyboard.extended_shift_flags(), shift_num_lock);
  map.apply(up(Rec{0x41, 0x1E, 'a', caps | win_scroll_lock}), keyboard);
  EXPECT_EQ(keyboard.shift_flags(), shift_caps_lock | shift_scroll_lock);
  EXPECT_TRUE(keyboard.empty());  // key-ups store nothing

  // Gray Ins toggles the insert bit, which the records leave alone after.
  map.apply(down(Rec{0x2D, 0x52, 0, enh}), keyboard);
  map.apply(up(Rec{0x2D, 0x52, 0, enh}), keyboard);
  EXPECT_EQ(keyboard.shift_flags() & shift_insert, shift_insert);
}

// Alt held, keypad digits typed: the value modulo 256 as a lone character when
// Alt is let go; nothing for 0; NumLock does not matter; gray keys are keys.
TEST(WinKeyMap, AltWithKeypadDigitsComposesACharacter) {
  const Rec alt{0x12, 0x38, 0, lalt};
  const Rec pad_2_off{0x28, 0x50, 0, lalt}, pad_5_off{0x0C, 0x4C, 0, lalt};
  const Rec pad_1_on{0x61, 0x4F, '1', lalt | num}, pad_3_on{0x63, 0x51, '3', lalt | num};
  const Rec pad_0_on{0x60, 0x52, '0', lalt | num}, gray_down{0x28, 0x50, 0, lalt | enh};
  struct Case {
    const char* name;
    std::vector<Rec> digits;
    const char* stored;
  };
  const Case cases[] = {
      {"255, NumLock off", {pad_2_off, pad_5_off, pad_5_off}, "00FF"},
      {"1, NumLock on (wine gives the digit's char)", {pad_1_on}, "0001"},
      {"300 wraps to 44", {pad_3_on, pad_0_on, pad_0_on}, "002C"},
      {"0 stores nothing", {pad_0_on}, ""},
      {"a gray key is Alt+Gray Down", {gray_down}, "A000"},
  };
  for (const Case& c : cases) {
    WinKeyMap map;
    BiosKeyboard keyboard;
    map.apply(down(alt), keyboard);
    for (const Rec& r : c.digits) {
      map.apply(down(r), keyboard);
      map.apply(up(r), keyboard);
    }
    map.apply(up(Rec{0x12, 0x38, 0, c.digits.front().state & num}), keyboard);
    EXPECT_EQ(words(keyboard), c.stored) << c.name;
  }
}

}  // namespace
