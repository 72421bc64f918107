// The program users run, end to end: build/qmnkeys in a pseudo-terminal behind
// a fake terminal, its screen read through libvterm, QMN.CFG in a temporary
// directory beside a link to the program.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/silent_x_server.h"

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

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A valid file with the manager's own settings in it: every byte but the
// signature, the trailer, the keyboard type and the keys is fill. The keys
// are the 26 Alt+letters row by row, Alt+Q, Alt+W ... Alt+M, none of them a
// factory key.
std::vector<std::uint8_t> valid_file(std::uint8_t fill) {
  std::vector<std::uint8_t> bytes(140, fill);
  std::uint8_t scan = 0x10;  // Q
  for (std::size_t i = 0; i < 26; ++i, ++scan) {
    scan = scan == 0x1A ? 0x1E : scan == 0x27 ? 0x2C : scan;  // past P, then past L
    bytes[77 + 2 * i] = 0x00;
    bytes[78 + 2 * i] = scan;
  }
  const std::string signature = "Quillmarten Config File ";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  bytes[24] = 0;
  bytes[135] = bytes[136] = bytes[137] = 0xB0;
  bytes[138] = 0;
  bytes[31] = 'N';
  return bytes;
}

// A shell command run without a terminal: its status and what it wrote.
struct Ran {
  int status = -1;
  std::string out, err;
};

Ran run_without_terminal(const std::string& command, const fs::path& scratch) {
  const fs::path out = scratch / "stdout", err = scratch / "stderr";
  const std::string line =
      "(" + command + ") </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(line.c_str());
  Ran ran;
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const auto text = [](const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
  };
  ran.out = text(out);
  ran.err = text(err);
  fs::remove(out);
  fs::remove(err);
  return ran;
}

std::string program() {
  return (fs::path(QMN_BUILD_DIR) / "qmnkeys").string();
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

  // On the list: F5 captured for the first command, F1, Y; the program ends
  // "complete.".
  static void capture_f5_and_save(PtySession& s) {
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
  }

  fs::path config_file() const { return dir_ / "QMN.CFG"; }
  fs::path dir_;
};

TEST_F(QmnkeysTest, CapturedKeyIsSavedFromFactorySettings) {
  auto s = start();
  to_list(*s);
  capture_f5_and_save(*s);

  const std::vector<std::uint8_t> file = read_file(config_file());
  ASSERT_EQ(file.size(), 140u);
  EXPECT_EQ(file[77], 0x00);
  EXPECT_EQ(file[78], 0x3F);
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

// Under the closing line and its rule, the normal screen says which file was
// edited and what became of it; then the shell's prompt follows.
TEST_F(QmnkeysTest, TheNormalScreenSaysWhichFileAndWhatBecameOfIt) {
  auto saving = start();
  to_list(*saving);
  capture_f5_and_save(*saving);
  std::string rule;
  for (int i = 0; i < 80; ++i)
    rule += "═";
  EXPECT_EQ(saving->row_text(2), rule) << saving->screen_text();
  EXPECT_EQ(saving->row_text(3), "qmnkeys: keys saved in " + config_file().string())
      << saving->screen_text();
  EXPECT_EQ(saving->row_text(4), "");

  auto leaving = start();
  to_list(*leaving);
  leaving->send(esc);
  EXPECT_EQ(leaving->wait_exit().code, 2);
  EXPECT_EQ(leaving->row_text(3),
            "qmnkeys: keys not saved; " + config_file().string() + " left unchanged")
      << leaving->screen_text();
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

// The file the command line names is the one read and saved, not the one
// beside the program: a directory (whose qmn.cfg is found in any case) or a
// file not there yet.
TEST_F(QmnkeysTest, NamedDirectoryOrFileIsEdited) {
  const fs::path folder = dir_ / "dos" / "QM";
  fs::create_directories(folder);
  const std::vector<std::uint8_t> original = valid_file(0x5A);
  write_file(folder / "qmn.cfg", original);
  const struct {
    std::string argument;
    fs::path edited;
    bool existed;
  } cases[] = {
      {folder.string(), folder / "qmn.cfg", true},
      {(folder / "keys.cfg").string(), folder / "keys.cfg", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.argument);
    PtySession s({(dir_ / "qmnkeys").string(), row.argument});
    to_list(s);
    capture_f5_and_save(s);
    const std::vector<std::uint8_t> file = read_file(row.edited);
    ASSERT_EQ(file.size(), 140u);
    EXPECT_EQ(file[77], 0x00);
    EXPECT_EQ(file[78], 0x3F);
    if (row.existed) {
      std::vector<std::uint8_t> expected = original;
      expected[77] = 0x00;
      expected[78] = 0x3F;
      EXPECT_EQ(file, expected) << "every other byte as it was";
    }
    EXPECT_FALSE(fs::exists(config_file())) << "nothing beside the program";
  }
}

// None of these needs a terminal, and none touches one.
TEST_F(QmnkeysTest, OptionsAnswerWithoutATerminal) {
  const std::string qmnkeys = program();
  const struct {
    std::string arguments;
    int status;
    std::string out_start;  // what standard output starts with
    std::string err;        // standard error, whole
  } cases[] = {
      {"--help", 0, "Usage: qmnkeys [--layout LAYOUT[(VARIANT)]] [FILE | DIR]\n", ""},
      {"-h", 0, "Usage: qmnkeys [--layout LAYOUT[(VARIANT)]] [FILE | DIR]\n", ""},
      {"--version", 0, "qmnkeys ", ""},
      {"-V", 0, "qmnkeys ", ""},
      {"--bogus", 3, "", "qmnkeys: unknown option '--bogus'; see 'qmnkeys --help'\n"},
      {"a b", 3, "", "qmnkeys: a second path 'b' (only one FILE or DIR); see 'qmnkeys --help'\n"},
      {"--list no/such/dir", 3, "",
       "qmnkeys: no/such/dir: no such file, and no directory no/such/ to make it in\n"},
      {"--list no-such-file", 0, "# qmnkeys key list",
       "qmnkeys: no-such-file does not exist yet; the factory keys follow\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.arguments);
    const Ran ran = run_without_terminal(qmnkeys + " " + row.arguments, dir_);
    EXPECT_EQ(ran.status, row.status);
    EXPECT_TRUE(ran.out.starts_with(row.out_start)) << ran.out;
    EXPECT_EQ(ran.err, row.err);
  }
  const std::string version = run_without_terminal(qmnkeys + " -V", dir_).out;
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1) << "one line";

  // In a terminal, a bad argument leaves it as it was, and so do a missing
  // directory and a layout that cannot be compiled.
  const struct {
    std::string argument, said;
  } refused[] = {
      {"--bogus", "qmnkeys: unknown option '--bogus'"},
      {"no/such/dir/QMN.CFG", "qmnkeys: no/such/dir/QMN.CFG: "},
      {"--layout=qq(nothing)", "qmnkeys: layout qq(nothing) cannot be compiled"},
  };
  PtyOptions wide;
  wide.columns = 160;  // a line unwrapped
  for (const auto& [argument, said] : refused) {
    SCOPED_TRACE(argument);
    PtySession s({qmnkeys, argument}, wide);
    const ExitStatus status = s.wait_exit();
    EXPECT_EQ(status.code, 3);
    EXPECT_TRUE(s.row_text(1).starts_with(said)) << s.screen_text();
    EXPECT_EQ(s.row_text(2), "") << "one line";
    EXPECT_EQ(termios_difference(s.settings_at_start(), s.terminal_settings()), "");
    EXPECT_EQ(s.keyboard_modes(), KeyboardModes{});
    EXPECT_EQ(s.kitty_queries() + s.da1_queries(), 0);
    EXPECT_FALSE(s.alternate_screen());
  }
}

// The keys of one file to another through a list, every other byte of the
// second file kept; a list it cannot take changes nothing and says where.
TEST_F(QmnkeysTest, ListAndImportCarryKeysFromFileToFile) {
  const std::vector<std::uint8_t> a = valid_file(0x11);
  std::vector<std::uint8_t> b = valid_file(0x22);
  std::reverse(b.begin() + 77, b.begin() + 129);  // other keys than a's
  write_file(dir_ / "a.cfg", a);
  write_file(dir_ / "b.cfg", b);
  const std::string qmnkeys = program();
  const std::string a_path = (dir_ / "a.cfg").string(), b_path = (dir_ / "b.cfg").string();

  const Ran listed = run_without_terminal(qmnkeys + " --list " + a_path, dir_);
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("   1  1000  Alt∙Q        Change file attributes\n"), std::string::npos)
      << listed.out;

  const Ran piped = run_without_terminal(
      qmnkeys + " --list " + a_path + " | " + qmnkeys + " --import - " + b_path, dir_);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "qmnkeys: keys saved in " + b_path + "\n");
  std::vector<std::uint8_t> expected = b;
  std::copy(a.begin() + 77, a.begin() + 129, expected.begin() + 77);
  EXPECT_EQ(read_file(dir_ / "b.cfg"), expected);

  const struct {
    const char* name;
    std::string from, to;  // one line of the list, changed
    std::string error;
  } refused[] = {
      {"reserved key", "   6  1500", "   6  4B00",
       ":9: command 6: Left (4B00) is a pre-defined key and cannot be used\n"},
      {"duplicate", "   7  1600", "   7  1000",
       ":10: command 7: Alt∙Q (1000) is given to command 1 too (line 4): no duplicates allowed\n"},
  };
  const std::vector<std::uint8_t> before = read_file(dir_ / "b.cfg");
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    std::string list = listed.out;
    const std::size_t at = list.find(row.from);
    ASSERT_NE(at, std::string::npos);
    list.replace(at, row.from.size(), row.to);
    const fs::path list_file = dir_ / "keys.txt";
    std::ofstream(list_file) << list;
    const Ran ran =
        run_without_terminal(qmnkeys + " --import " + list_file.string() + " " + b_path, dir_);
    EXPECT_EQ(ran.status, 4);
    EXPECT_EQ(ran.err, "qmnkeys: " + list_file.string() + row.error + "qmnkeys: nothing written\n");
    EXPECT_EQ(read_file(dir_ / "b.cfg"), before);
  }
}

// An X server that takes the connection and never answers, or a host that
// drops the attempt, costs the wait for its keymap and no more: the help
// screen shows, and the line at exit says why the X layout was not used.
TEST_F(QmnkeysTest, SilentXServerHoldsUpNothing) {
  for (SilentXServer::Kind kind : {SilentXServer::Kind::accepting, SilentXServer::Kind::dropping}) {
    SilentXServer server(kind);
    ASSERT_TRUE(server.ok());
    SCOPED_TRACE(server.display());
    PtyOptions options;
    options.columns = 160;  // the line unwrapped
    options.env = {{"QMNKEYS_LAYOUT", ""}, {"DISPLAY", server.display()}};
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<PtySession> s = start(options);
    ASSERT_TRUE(s->wait_for_text("Press any key to continue...")) << s->screen_text();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::milliseconds(sanitized_build ? 3000 : 1000));
    s->send(ctrl_c);
    ASSERT_TRUE(s->wait_for_text("Abort Program (y/n) ?")) << s->screen_text();
    s->send("y");
    EXPECT_EQ(s->wait_exit().code, 1);
    EXPECT_TRUE(s->screen_text().find("qmnkeys: the X server on DISPLAY did not answer within "
                                      "300 ms; using ") != std::string::npos)
        << s->screen_text();
  }
}

// Ctrl-C while the X server is asked ends the program at once, before the
// terminal is taken.
TEST_F(QmnkeysTest, CtrlCDuringTheXServerWaitEndsAtOnce) {
  SilentXServer server;
  ASSERT_TRUE(server.ok());
  PtyOptions options;
  options.env = {{"QMNKEYS_LAYOUT", ""}, {"DISPLAY", server.display()}};
  std::unique_ptr<PtySession> s = start(options);
  pollfd asked{server.listener(), POLLIN, 0};
  ASSERT_EQ(poll(&asked, 1, 5000), 1) << "the program connects";
  s->send(ctrl_c);
  const ExitStatus status = s->wait_exit();
  EXPECT_FALSE(status.timed_out);
  EXPECT_EQ(status.signal, SIGINT);
  EXPECT_EQ(s->kitty_queries() + s->da1_queries(), 0);
  EXPECT_EQ(termios_difference(s->settings_at_start(), s->terminal_settings()), "");
}

// The terminal is looked at before any layout: without one, a layout that
// cannot be had is not what is said, and no X server is asked.
TEST(Qmnkeys, WithoutATerminalEndsWithStatus3AndOneLine) {
  SilentXServer server;
  ASSERT_TRUE(server.ok());
  const fs::path err =
      fs::temp_directory_path() / ("qmnkeys-e2e-err-" + std::to_string(::getpid()));
  const std::string qmnkeys = std::string(QMN_BUILD_DIR) + "/qmnkeys";
  for (const std::string& command :
       {"QMNKEYS_LAYOUT= DISPLAY=" + server.display() + " " + qmnkeys,
        "QMNKEYS_LAYOUT='zz(' " + qmnkeys, qmnkeys + " --layout 'zz('"}) {
    SCOPED_TRACE(command);
    const int status = std::system((command + " </dev/null >/dev/null 2>" + err.string()).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::ifstream in(err);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "qmnkeys: standard input and output must be a terminal\n");
    pollfd asked{server.listener(), POLLIN, 0};
    EXPECT_EQ(poll(&asked, 1, 0), 0) << "the X server was asked";
  }
  fs::remove(err);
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

  capture_f5_and_save(*s);
  const std::vector<std::uint8_t> file = read_file(config_file());
  ASSERT_EQ(file.size(), 140u);
  EXPECT_EQ(file[77], 0x00);
  EXPECT_EQ(file[78], 0x3F);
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
  // The kernel may still hold a little it has not handed to the program's
  // queue; that too was typed at the notice.
  s->settle(std::chrono::milliseconds(200));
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

// 100,000 Down keys typed at the notice, then the terminal enlarged at once:
// what was typed there is dropped, and the screen is drawn within a second of
// the resize, so the next key acts on a screen the user sees.
TEST_F(QmnkeysTest, FloodThenEnlargeDrawsTheScreen) {
  std::string downs;
  for (int i = 0; i < 100000; ++i)
    downs += "\x1b[B";
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE(round);
    PtyOptions options;
    options.rows = 10;
    options.columns = 40;
    auto s = start(options);
    ASSERT_TRUE(s->wait_for_text("(it is 40 x 10)")) << s->screen_text();
    s->settle(std::chrono::milliseconds(300));  // the help screen waits for its key
    // Enlarged while the keys still come.
    const std::size_t resize_at = downs.size() / 5;
    s->send(std::string_view(downs).substr(0, resize_at));
    s->resize(25, 80);
    s->send(std::string_view(downs).substr(resize_at));
    EXPECT_TRUE(s->wait_for_row(1, "Quillmarten", std::chrono::milliseconds(1000)))
        << s->screen_text();
  }
}

// Outside UTF-8, the rows left on the normal screen keep the glyphs the screen
// had: the PC's where the terminal decodes UTF-8, its line-drawing set where
// it does not.
TEST_F(QmnkeysTest, ExitRowsKeepTheScreensGlyphsOutsideUtf8) {
  const struct {
    bool utf8_terminal;
    std::string title;
  } rows[] = {
      {true, "Quillmarten ≡ Keyboard definition program Aborted."},
      {false, "Quillmarten = Keyboard definition program Aborted."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.utf8_terminal ? "UTF-8 terminal" : "Latin-1 terminal");
    PtyOptions options;
    options.env["LANG"] = options.env["LC_ALL"] = "C";
    options.utf8 = row.utf8_terminal;
    auto s = start(options);
    ASSERT_TRUE(s->wait_for_text("Press any key to continue...")) << s->screen_text();
    s->send("x");
    ASSERT_TRUE(s->wait_for_text("Keyboard Type")) << s->screen_text();
    s->send(enter);
    ASSERT_TRUE(s->wait_for_text("Press F1 when satisfied")) << s->screen_text();
    s->send(esc);
    EXPECT_EQ(s->wait_exit().code, 2);
    EXPECT_EQ(s->row_text(1), row.title) << s->screen_text();
    std::string rule;
    for (int i = 0; i < 80; ++i)
      rule += row.utf8_terminal ? "═" : "─";  // ═ has no line-drawing twin
    EXPECT_EQ(s->row_text(2), rule) << s->screen_text();
  }
}

// An endless or huge list, or none at all, is read only as far as a list can
// go, in a bounded address space and well within a second.
TEST_F(QmnkeysTest, ImportOfAnyInputEndsWithOneLineAndStatus4) {
  const std::string target = (dir_ / "target").string();
  fs::create_directory(target);
  // The sanitizers reserve far more address space than the limit.
  const std::string limit = sanitized_build ? "" : "prlimit --as=1073741824 ";
  const struct {
    const char* name;
    std::string arguments, err;
  } cases[] = {
      {"endless zeros", "- " + target + " </dev/zero",
       "qmnkeys: (standard input): more than 1 MiB: this is no key list; nothing written\n"},
      {"endless noise", "- " + target + " </dev/urandom",
       "qmnkeys: (standard input): more than 1 MiB: this is no key list; nothing written\n"},
      {"a file without end", "/dev/zero " + target,
       "qmnkeys: /dev/zero: more than 1 MiB: this is no key list; nothing written\n"},
      {"a directory", dir_.string() + " " + target,
       "qmnkeys: cannot read " + dir_.string() + ": Is a directory\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto start = std::chrono::steady_clock::now();
    const Ran ran = run_without_terminal(
        "timeout 20 " + limit + program() + " --import " + row.arguments, dir_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ran.status, 4);
    EXPECT_EQ(ran.err, row.err);
    EXPECT_TRUE(fs::is_empty(target));
  }
}

}  // namespace
