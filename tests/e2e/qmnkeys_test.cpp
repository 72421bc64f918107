// The program users run, end to end: build/qmnkeys in a pseudo-terminal behind
// a fake terminal, its screen read through libvterm, QMN.CFG in a temporary
// directory beside a link to the program.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
constexpr bool sanitized_build = __has_feature(address_sanitizer);
#else
constexpr bool sanitized_build = false;
#endif

// Keys as an xterm sends them.
constexpr const char* enter = "\r";
constexpr const char* esc = "\x1b";
constexpr const char* f1 = "\x1bOP";
constexpr const char* f5 = "\x1b[15~";
constexpr const char* ctrl_left = "\x1b[1;5D";
constexpr const char* ctrl_c = "\x03";

const char* const list_prompt =
    "Use ↑↓ to scroll through key definitions, press Enter to change item.";
const char* const complete = "Quillmarten ≡ Keyboard definition program complete.";

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A golden screen's 25 text rows as a terminal one row short shows them: the
// blank row 24 left out, row 25 on the terminal's last row.
std::vector<std::string> golden_rows_without_24(const std::string& name) {
  std::ifstream in(std::string(QMN_TEST_DATA) + "/" + name);
  std::vector<std::string> rows;
  std::string line;
  for (int row = 1; row <= 25 && std::getline(in, line); ++row)
    if (row != 24)
      rows.push_back(line);
  return rows;
}

void expect_screen(const PtySession& s, const std::string& golden) {
  const std::vector<std::string> rows = golden_rows_without_24(golden);
  ASSERT_EQ(rows.size(), 24u) << golden;
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(s.row_text(row), rows[static_cast<std::size_t>(row - 1)])
        << golden << ", terminal row " << row << "\n"
        << s.screen_text();
}

class QmnkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qmnkeys-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Run through a link, so the program looks for QMN.CFG here.
    fs::create_symlink(fs::path(QMN_BUILD_DIR) / "qmnkeys", dir_ / "qmnkeys");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::unique_ptr<PtySession> start(PtyOptions options = {}) {
    return std::make_unique<PtySession>(std::vector<std::string>{(dir_ / "qmnkeys").string()},
                                        options);
  }

  // From the start to the command list: any key past the help screen, Enter
  // on the keyboard type screen.
  static void to_list(PtySession& s) {
    ASSERT_TRUE(s.wait_for_text("Press any key to continue...")) << s.screen_text();
    s.send("x");
    ASSERT_TRUE(s.wait_for_text("Keyboard Type")) << s.screen_text();
    s.send(enter);
    ASSERT_TRUE(s.wait_for_row(22, list_prompt)) << s.screen_text();
  }

  // From the list: F5 captured for the first command, F1, Y; the file has it.
  void capture_f5_on_the_first_command_and_save(PtySession& s) {
    s.send(enter);
    ASSERT_TRUE(
        s.wait_for_row(22, "Press desired key to active this command. Escape for no change"))
        << s.screen_text();
    s.send(f5);
    ASSERT_TRUE(s.wait_for_row(5, "Change file attributes" + std::string(46, ' ') + "F5"))
        << s.screen_text();
    s.send(f1);
    ASSERT_TRUE(s.wait_for_row(22, "Do you wish to save your changes (y/n) ?")) << s.screen_text();
    s.send("y");
    const ExitStatus status = s.wait_exit();
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(s.row_text(1), complete) << s.screen_text();

    const std::vector<std::uint8_t> file = read_file(config_file());
    ASSERT_EQ(file.size(), 140u);
    EXPECT_EQ(file[77], 0x00);
    EXPECT_EQ(file[78], 0x3F);
  }

  fs::path config_file() const { return dir_ / "QMN.CFG"; }
  fs::path dir_;
};

TEST_F(QmnkeysTest, CapturedKeyIsSavedFromFactorySettings) {
  auto s = start();
  to_list(*s);
  capture_f5_on_the_first_command_and_save(*s);
}

// Command 24 has Ctrl+Left from the factory: giving it to command 0 as well
// is refused at F1, and no question follows.
TEST_F(QmnkeysTest, DuplicateIsRefusedAtF1) {
  auto s = start();
  to_list(*s);
  s->send(enter);
  ASSERT_TRUE(s->wait_for_row(22, "Press desired key")) << s->screen_text();
  s->send(ctrl_left);
  ASSERT_TRUE(s->wait_for_row(22, list_prompt)) << s->screen_text();
  s->send(f1);
  ASSERT_TRUE(s->wait_for_row(25, "Conflicting commands: No duplicates allowed."))
      << s->screen_text();
  s->settle();
  EXPECT_EQ(s->row_text(22), list_prompt);
  s->send(esc);
  EXPECT_EQ(s->wait_exit().code, 2);
  EXPECT_FALSE(fs::exists(config_file()));
}

TEST_F(QmnkeysTest, EscLeavesTheFileUntouched) {
  // A valid file with the manager's own settings in it.
  std::vector<std::uint8_t> original(140, 0x5A);
  const std::string signature = "Quillmarten Config File ";
  std::copy(signature.begin(), signature.end(), original.begin());
  original[24] = 0;
  original[135] = original[136] = original[137] = 0xB0;
  original[138] = 0;
  original[31] = 'N';
  std::ofstream(config_file(), std::ios::binary)
      .write(reinterpret_cast<const char*>(original.data()), 140);

  auto s = start();
  to_list(*s);
  s->send(enter);
  ASSERT_TRUE(s->wait_for_row(22, "Press desired key")) << s->screen_text();
  s->send(f5);
  ASSERT_TRUE(s->wait_for_row(22, list_prompt)) << s->screen_text();
  s->send(esc);
  const ExitStatus status = s->wait_exit();
  EXPECT_EQ(status.code, 2);
  EXPECT_EQ(s->row_text(1), "Quillmarten ≡ Keyboard definition program Aborted.")
      << s->screen_text();
  EXPECT_EQ(read_file(config_file()), original);
}

TEST_F(QmnkeysTest, CtrlCThenYesEndsWithStatus1AndTheTerminalRestored) {
  auto s = start();
  to_list(*s);
  s->send(ctrl_c);
  ASSERT_TRUE(s->wait_for_text("Abort Program (y/n) ?")) << s->screen_text();
  s->send("y");
  const ExitStatus status = s->wait_exit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(termios_difference(s->settings_at_start(), s->terminal_settings()), "");
  EXPECT_EQ(s->keyboard_modes(), KeyboardModes{});
  EXPECT_FALSE(s->alternate_screen());
  EXPECT_TRUE(s->cursor().visible);
  EXPECT_EQ(s->unread_input_bytes(), 0);
  EXPECT_FALSE(fs::exists(config_file()));
}

// A read-only QMN.CFG is not replaced, even for root: the failure is told on
// row 25 and the list stays.
TEST_F(QmnkeysTest, FailingSaveIsShownOnRow25) {
  std::ofstream{config_file()};
  fs::permissions(config_file(), fs::perms::owner_read | fs::perms::group_read);

  auto s = start();
  to_list(*s);
  s->send(f1);
  ASSERT_TRUE(s->wait_for_row(22, "Do you wish to save your changes (y/n) ?")) << s->screen_text();
  s->send("y");
  ASSERT_TRUE(s->wait_for_row(25, "Could not save QMN.CFG: Permission denied")) << s->screen_text();
  EXPECT_EQ(s->row_text(22), list_prompt);
  s->send(esc);
  EXPECT_EQ(s->wait_exit().code, 2);
  EXPECT_EQ(fs::file_size(config_file()), 0u);
}

// The usual 80 x 24 terminal shows every screen whole, row 24 (blank on every
// screen) left out, and the capture-and-save flow works as on 25 rows.
TEST_F(QmnkeysTest, EightyByTwentyFourShowsEveryScreenWhole) {
  PtyOptions options;
  options.rows = 24;
  auto s = start(options);
  ASSERT_TRUE(s->wait_for_row(24, "Press any key to continue...")) << s->screen_text();
  s->settle();
  expect_screen(*s, "dialogue_help.txt");
  s->send("x");
  ASSERT_TRUE(s->wait_for_text("Keyboard Type")) << s->screen_text();
  s->settle();
  expect_screen(*s, "dialogue_keyboard_type.txt");
  s->send(enter);
  ASSERT_TRUE(s->wait_for_row(22, list_prompt)) << s->screen_text();
  s->settle();
  expect_screen(*s, "dialogue_list.txt");
  // Row 25's key information line, on the terminal's last row.
  s->send("\x1b[B");
  ASSERT_TRUE(s->wait_for_row(24, "Down         Scan:80  (0x50)   Ascii:0   (0x00)"))
      << s->screen_text();
  s->send("\x1b[A");
  ASSERT_TRUE(s->wait_for_row(24, "Up ")) << s->screen_text();

  capture_f5_on_the_first_command_and_save(*s);
}

// Typed at the too-small notice, keys are dropped as they come: memory stays
// small, and the help screen, once it can be seen, waits for a key typed
// after it appeared.
TEST_F(QmnkeysTest, FloodAtTheTooSmallNoticeIsDropped) {
  PtyOptions options;
  options.rows = 10;
  options.columns = 40;
  auto s = start(options);
  ASSERT_TRUE(s->wait_for_text("(it is 40 x 10)")) << s->screen_text();
  s->send(std::string(4 << 20, 'x'));
  ASSERT_TRUE(s->wait_until([&] { return s->unread_input_bytes() == 0; }));
  const long resident = s->resident_kib();
  EXPECT_GT(resident, 0);
  if (!sanitized_build) {  // the sanitizers' own memory is far larger
    EXPECT_LT(resident, 8 * 1024) << "KiB resident after 4 MiB typed";
  }
  s->resize(25, 80);
  ASSERT_TRUE(s->wait_for_text("Press any key to continue...")) << s->screen_text();
  s->settle(std::chrono::milliseconds(300));
  EXPECT_EQ(s->screen_text().find("Keyboard Type"), std::string::npos) << s->screen_text();
  s->send("x");
  EXPECT_TRUE(s->wait_for_text("Keyboard Type")) << s->screen_text();
}

TEST(Qmnkeys, WithoutATerminalEndsWithStatus3AndOneLine) {
  const fs::path err =
      fs::temp_directory_path() / ("qmnkeys-e2e-err-" + std::to_string(::getpid()));
  const std::string command =
      std::string(QMN_BUILD_DIR) + "/qmnkeys </dev/null >/dev/null 2>" + err.string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::ifstream in(err);
  std::string first, rest;
  std::getline(in, first);
  std::getline(in, rest, '\0');
  fs::remove(err);
  EXPECT_TRUE(first.starts_with("qmnkeys: ")) << first;
  EXPECT_EQ(rest, "") << "one line only";
}

}  // namespace
