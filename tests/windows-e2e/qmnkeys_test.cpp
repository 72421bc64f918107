// The Windows programs end to end under wine: qmnkeys.exe and keyview on a
// console of the test's own, keys written as console key records, the screen
// read back from the console, QMN.CFG beside the copied program.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/windows-e2e/console_session.h"

namespace {

const char* const list_prompt =
    "Use ↑↓ to scroll through key definitions, press Enter to change item.";

void to_list(ConsoleSession& s) {
  ASSERT_TRUE(s.wait_for_text("Press any key to continue...")) << s.screen_text();
  s.press(keys::x);
  ASSERT_TRUE(s.wait_for_text("Keyboard Type")) << s.screen_text();
  s.press(keys::enter);
  ASSERT_TRUE(s.wait_for_row(22, list_prompt)) << s.screen_text();
}

TEST(WindowsQmnkeys, CapturedKeyIsSavedAndTheConsoleGivenBack) {
  ConsoleSession s(QMN_QMNKEYS_EXE);
  to_list(s);
  s.press(keys::enter);
  ASSERT_TRUE(s.wait_for_row(22, "Press desired key")) << s.screen_text();
  s.press(keys::f5);
  ASSERT_TRUE(s.wait_for_row(5, "Change file attributes" + std::string(46, ' ') + "F5"))
      << s.screen_text();
  s.press(keys::f1);
  ASSERT_TRUE(s.wait_for_row(22, "Do you wish to save your changes (y/n) ?")) << s.screen_text();
  s.press(keys::y);
  EXPECT_EQ(s.wait_exit(), 0);
  const std::vector<std::uint8_t> file = s.read_file(L"QMN.CFG");
  ASSERT_EQ(file.size(), 140u);
  EXPECT_EQ(file[77], 0x00);
  EXPECT_EQ(file[78], 0x3F);
  EXPECT_EQ(describe(s.state_now()), describe(s.state_at_start()));
  // Under the closing rows, which file was saved; a long path runs on over
  // the next row.
  std::string text;
  for (int row = 1; row <= 25; ++row)
    text += s.row_text(row);
  const std::size_t said = text.find("qmnkeys: keys saved in ");
  EXPECT_NE(said, std::string::npos) << s.screen_text();
  EXPECT_NE(text.find("\\QMN.CFG", said), std::string::npos) << s.screen_text();
}

// Ctrl+C as a key record (processed input is off) and Ctrl+Break as wine
// and Windows give it.
TEST(WindowsQmnkeys, CtrlCOrCtrlBreakThenYesEndsWithStatus1AndTheConsoleGivenBack) {
  const struct {
    const char* name;
    ConsoleKey key;
  } cases[] = {{"Ctrl+C", keys::ctrl_c},
               {"Ctrl+Break", keys::ctrl_break},
               {"Ctrl+Break, wine", keys::ctrl_break_wine}};
  for (const auto& c : cases) {
    ConsoleSession s(QMN_QMNKEYS_EXE);
    to_list(s);
    s.press(c.key);
    ASSERT_TRUE(s.wait_for_text("Abort Program (y/n) ?")) << c.name << s.screen_text();
    s.press(keys::y);
    EXPECT_EQ(s.wait_exit(), 1) << c.name;
    EXPECT_TRUE(s.read_file(L"QMN.CFG").empty()) << c.name;
    EXPECT_EQ(describe(s.state_now()), describe(s.state_at_start())) << c.name;
  }
}

TEST(WindowsQmnkeys, WithoutAConsoleItSaysSoAndEndsWith3) {
  EXPECT_EQ(run_without_console(QMN_QMNKEYS_EXE), 3);
}

// Read-only plays the part of a file without write permission: the save is
// refused, said on row 25, and the old file stays.
TEST(WindowsQmnkeys, ReadOnlyFileIsNotReplaced) {
  ConsoleSession s(QMN_QMNKEYS_EXE);
  const std::vector<std::uint8_t> old(7, 'x');
  s.write_file(L"QMN.CFG", old);
  s.make_read_only(L"QMN.CFG");
  to_list(s);
  s.press(keys::f1);
  ASSERT_TRUE(s.wait_for_row(22, "Do you wish to save your changes (y/n) ?")) << s.screen_text();
  s.press(keys::y);
  ASSERT_TRUE(s.wait_for_row(25, "Could not save QMN.CFG: Permission denied")) << s.screen_text();
  s.press(keys::esc);
  EXPECT_EQ(s.wait_exit(), 2);
  EXPECT_EQ(s.read_file(L"QMN.CFG"), old);
  EXPECT_EQ(describe(s.state_now()), describe(s.state_at_start()));
}

// The key information line tells apart what no terminal can: Pad Enter from
// Enter.
TEST(WindowsKeyview, KeypadAndMainKeysShowTheirOwnScan) {
  ConsoleSession s(QMN_KEYVIEW_EXE);
  ASSERT_TRUE(s.wait_for_row(25, "(no key yet)")) << s.screen_text();
  struct Case {
    ConsoleKey key;
    const char* line;
  };
  const Case cases[] = {
      {keys::pad_enter, "Scan:224 (0xe0)   Ascii:13"},
      {keys::enter, "Scan:28  (0x1c)   Ascii:13"},
  };
  for (const Case& c : cases) {
    s.press(c.key);
    EXPECT_TRUE(s.wait_for_text(c.line)) << c.line << s.screen_text();
  }
  s.type({keys::esc, keys::esc});
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(describe(s.state_now()), describe(s.state_at_start()));
}

// The keystrokes whose words once depended on the road they took: as DOS
// gives them.
TEST(WindowsKeyview, RecordsStoreWhatDosStores) {
  ConsoleSession s(QMN_KEYVIEW_EXE);
  ASSERT_TRUE(s.wait_for_row(25, "(no key yet)")) << s.screen_text();
  constexpr std::uint32_t num_lock = 0x20, left_alt = 0x02, right_alt = 0x01;
  // Shift+Pad 8 with NumLock on: the console lets Shift go for the key.
  s.press({0x26, 0x48, 0, num_lock});
  EXPECT_TRUE(s.wait_for_text("Scan:72  (0x48)   Ascii:0")) << s.screen_text();
  // German AltGr+E, the euro sign: code page 437 has none, the scan alone.
  s.press({'E', 0x12, L'\u20AC', right_alt | keys::left_ctrl});
  EXPECT_TRUE(s.wait_for_text("Scan:18  (0x12)   Ascii:0")) << s.screen_text();
  // Alt held over Pad 2 5 5: the character, when Alt is let go.
  const ConsoleKey alt{0x12, 0x38, 0, left_alt};
  s.send(alt, true);
  for (const ConsoleKey digit :
       {ConsoleKey{0x28, 0x50, 0, left_alt}, ConsoleKey{0x0C, 0x4C, 0, left_alt},
        ConsoleKey{0x0C, 0x4C, 0, left_alt}})
    s.press(digit);
  s.send({0x12, 0x38, 0, 0}, false);
  EXPECT_TRUE(s.wait_for_text("Scan:0   (0x00)   Ascii:255 (0xff)")) << s.screen_text();
  s.type({keys::esc, keys::esc});
  EXPECT_EQ(s.wait_exit(), 0);
}

// Without --layout, the language of the keyboard layout Windows reports picks
// the table: English (0409h) is DOS's us.
TEST(WindowsKeyview, KeyboardLanguagePicksTheDosTable) {
  if (LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0))) != 0x0409)
    GTEST_SKIP() << "the keyboard here is not English (United States)";
  ConsoleSession s(QMN_KEYVIEW_EXE);
  ASSERT_TRUE(s.wait_for_row(25, "(no key yet)")) << s.screen_text();
  EXPECT_TRUE(s.wait_for_row(2, "DOS layout us")) << s.screen_text();
  s.type({keys::esc, keys::esc});
  EXPECT_EQ(s.wait_exit(), 0);
}

// --layout takes the xkb name Linux takes; its DOS table makes the words from
// the records' scan codes and characters, as the German Windows layout gives
// them.
TEST(WindowsKeyview, XkbLayoutNameSelectsTheDosTable) {
  ConsoleSession s(QMN_KEYVIEW_EXE, L"--layout de");
  ASSERT_TRUE(s.wait_for_row(25, "(no key yet)")) << s.screen_text();
  EXPECT_TRUE(s.wait_for_row(2, "DOS layout gr")) << s.screen_text();
  constexpr std::uint32_t right_alt = 0x01, shift = 0x10;
  const struct {
    ConsoleKey key;
    const char* line;
  } cases[] = {
      {{'E', 0x12, L'\u20AC', right_alt | keys::left_ctrl}, "Scan:18  (0x12)   Ascii:0"},
      {{0xE2, 0x56, L'<', 0}, "Scan:86  (0x56)   Ascii:60"},       // the 102nd key
      {{0xBF, 0x2B, L'\'', shift}, "Scan:43  (0x2b)   Ascii:39"},  // Shift+#
  };
  for (const auto& c : cases) {
    s.press(c.key);
    EXPECT_TRUE(s.wait_for_text(c.line)) << c.line << s.screen_text();
  }
  s.type({keys::esc, keys::esc});
  EXPECT_EQ(s.wait_exit(), 0);
}

}  // namespace
