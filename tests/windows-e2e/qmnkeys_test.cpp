// The Windows programs end to end under wine: qmnkeys.exe and keyview on a
// console of the test's own, keys written as console key records, the screen
// read back from the console, QMN.CFG beside the copied program.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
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

const std::string f5_on_the_first_command = "Change file attributes" + std::string(46, ' ') + "F5";

// F1, then Y at the save question; the program ends with 0.
void save(ConsoleSession& s) {
  s.press(keys::f1);
  ASSERT_TRUE(s.wait_for_row(22, "Do you wish to save your changes (y/n) ?")) << s.screen_text();
  s.press(keys::y);
  EXPECT_EQ(s.wait_exit(), 0);
}

TEST(WindowsQmnkeys, CapturedKeyIsSavedAndTheConsoleGivenBack) {
  ConsoleSession s(QMN_QMNKEYS_EXE);
  to_list(s);
  s.press(keys::enter);
  ASSERT_TRUE(s.wait_for_row(22, "Press desired key")) << s.screen_text();
  s.press(keys::f5);
  ASSERT_TRUE(s.wait_for_row(5, f5_on_the_first_command)) << s.screen_text();
  save(s);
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

// A recognised QMN.CFG whose first command has F5, the others letters.
std::vector<std::uint8_t> file_with_f5_first() {
  std::vector<std::uint8_t> file(140, 0);
  const std::string signature = "Quillmarten Config File ";
  std::copy(signature.begin(), signature.end(), file.begin());
  file[31] = 'N';
  file[78] = 0x3F;
  for (std::size_t command = 1; command < 26; ++command)
    file[77 + 2 * command] = static_cast<std::uint8_t>('A' + command);
  file[135] = file[136] = file[137] = 0xB0;
  return file;
}

// Folder names that the ANSI code page cannot hold, beside the program and
// named on the command line: the file there is found at start, and saved
// there.
TEST(WindowsQmnkeys, AFileInAFolderWithANonAsciiNameIsReadAndSaved) {
  const std::wstring folder = L"Ärger ñ 日本 Ω";
  const struct {
    const char* name;
    SessionSetup setup;
    std::wstring file;
  } cases[] = {
      {"beside the program", {L"-" + folder, file_with_f5_first(), L"", L"", 0}, L"QMN.CFG"},
      {"named", {L"", file_with_f5_first(), folder, L"", 0}, folder + L"\\QMN.CFG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConsoleSession s(QMN_QMNKEYS_EXE, c.setup);
    to_list(s);
    ASSERT_TRUE(s.wait_for_row(5, f5_on_the_first_command)) << s.screen_text();
    save(s);
    const std::vector<std::uint8_t> file = s.read_file(c.file.c_str());
    ASSERT_EQ(file.size(), 140u);
    EXPECT_EQ(file[78], 0x3F);
    EXPECT_NE(s.screen_text().find("Ärger ñ 日本 Ω"), std::string::npos) << s.screen_text();
  }
}

// The console is looked for first: a layout that cannot be had is not what is
// said without one.
TEST(WindowsQmnkeys, WithoutAConsoleItSaysSoAndEndsWith3) {
  for (const std::wstring arguments : {L"", L"--layout zz"}) {
    const RanWithoutConsole ran = run_without_console(QMN_QMNKEYS_EXE, arguments);
    EXPECT_EQ(ran.status, 3);
    EXPECT_EQ(ran.err, "qmnkeys: no console to run in\r\n");
  }
}

// --list to a console shows the key names' own characters whatever the
// console's code page; into a file it writes them as UTF-8, as on Linux.
TEST(WindowsQmnkeys, ListShowsKeyNamesOnAConsoleAndWritesUtf8ToAFile) {
  for (const unsigned code_page : {437u, 850u, 1252u}) {
    ConsoleSession s(QMN_QMNKEYS_EXE, {L"", {}, L"", L"--list", code_page});
    EXPECT_EQ(s.wait_exit(), 0) << code_page;
    // The list runs past row 25 of the console's larger buffer.
    std::string rows;
    for (int row = 1; row <= 40; ++row)
      rows += s.row_text(row) + "\n";
    EXPECT_NE(rows.find("\n  22  1C0A  Ctl\u2219Enter    Display directory at file pointer"),
              std::string::npos)
        << code_page << rows;
  }
  const Redirected ran = run_redirected(QMN_QMNKEYS_EXE, L"--list");
  EXPECT_EQ(ran.status, 0);
  EXPECT_NE(ran.out.find("\r\n  22  1C0A  Ctl\xE2\x88\x99"
                         "Enter    Display directory"),
            std::string::npos)
      << ran.out;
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

// --layout names the DOS layout by its code, shortened as any long option.
TEST(WindowsKeyview, LayoutOptionChoosesTheDosLayout) {
  ConsoleSession s(QMN_KEYVIEW_EXE, {L"", {}, L"", L"--lay=gr", 0});
  ASSERT_TRUE(s.wait_for_row(2, "DOS layout gr")) << s.screen_text();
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
  ConsoleSession s(QMN_KEYVIEW_EXE, {L"", {}, L"", L"--layout de", 0});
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
