// --list and --import against real files: what is written, what is refused,
// and that a refusal writes nothing.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/commands.h"
#include "app/emulator_keys.h"
#include "app/key_list.h"
#include "config/config.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string hex(KeyCode key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", key);
  return text;
}

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A recognised file whose every byte but the signature and trailer is its
// offset's own, so a byte moved or changed shows.
Bytes distinctive_file() {
  Bytes bytes(140);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  }
  const std::string signature = "Quillmarten Config File ";
  std::copy(signature.begin(), signature.end(), bytes.begin());
  bytes[24] = 0;
  bytes[135] = bytes[136] = bytes[137] = 0xB0;
  bytes[138] = 0;
  return bytes;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qmnkeys-cli-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  int run(Options options, const std::string& input = "") {
    std::istringstream in(input);
    out_.str("");
    err_.str("");
    return run_command(options, (dir_ / "qmnkeys").c_str(), in, out_, err_);
  }
  static Options import_from_stdin(const fs::path& target) {
    Options options;
    options.action = Action::import;
    options.list_file = "-";
    options.location = target.string();
    return options;
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

TEST_F(CommandLineTest, ImportChangesOnlyTheKeys) {
  KeyAssignments keys = factory_keys;
  keys[0] = 0x3F00;  // F5
  keys[25] = 0x6200;
  const fs::path file = dir_ / "QMN.CFG";
  const Bytes original = distinctive_file();
  // Its type byte is none the file manager knows: the list says no type.
  const std::string list = format_key_list(keys, static_cast<char>(original[31]));
  write_bytes(file, original);

  ASSERT_EQ(run(import_from_stdin(dir_), list), 0) << err_.str();
  Bytes expected = original;
  for (std::size_t i = 0; i < command_count; ++i) {
    expected[77 + 2 * i] = static_cast<std::uint8_t>(keys[i] & 0xFF);
    expected[78 + 2 * i] = static_cast<std::uint8_t>(keys[i] >> 8);
  }
  EXPECT_EQ(read_bytes(file), expected);
  EXPECT_EQ(err_.str(), "");

  // A file not there yet is made from the factory settings, as F1 Y would.
  const fs::path fresh = dir_ / "fresh.cfg";
  ASSERT_EQ(run(import_from_stdin(fresh), list), 0) << err_.str();
  ConfigRecord factory{};
  factory_config(factory, keys, 3);
  const ConfigBytes factory_bytes = encode_config(factory);
  EXPECT_EQ(read_bytes(fresh), Bytes(factory_bytes.begin(), factory_bytes.end()));

  Options list_options;
  list_options.action = Action::list;
  list_options.location = fresh.string();
  ASSERT_EQ(run(list_options), 0);
  EXPECT_EQ(out_.str(), format_key_list(keys, 'N'));
}

// A file that is there but not recognised stays as it is: the dialogue would
// warn and start from factory settings, which --import cannot ask about.
TEST_F(CommandLineTest, ImportLeavesAFileItDoesNotKnow) {
  const std::string list = format_key_list(factory_keys, 'N');
  const struct {
    const char* name;
    Bytes bytes;
    const char* error;
  } cases[] = {
      {"short", Bytes(139, 0x41), " is not a Quillmarten configuration file; nothing written\n"},
      {"empty", {}, " is not a Quillmarten configuration file; nothing written\n"},
      {"foreign", Bytes(140, 0x41), " is not a Quillmarten configuration file; nothing written\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = dir_ / row.name;
    write_bytes(file, row.bytes);
    EXPECT_EQ(run(import_from_stdin(file), list), exit_failed);
    EXPECT_EQ(err_.str(), "qmnkeys: " + file.string() + row.error);
    EXPECT_EQ(read_bytes(file), row.bytes);
  }
  // A list with errors writes nothing, wherever it goes.
  const fs::path missing = dir_ / "QMN.CFG";
  EXPECT_EQ(run(import_from_stdin(missing), "1 1E41\n"), exit_failed);
  EXPECT_EQ(err_.str(),
            "qmnkeys: (standard input): no line for command 2-26: the list needs all 26\n"
            "qmnkeys: nothing written\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty", "foreign", "short"}));
}

TEST_F(CommandLineTest, ListOfAFileItDoesNotKnowWarnsAndShowsTheFactoryKeys) {
  const fs::path file = dir_ / "QMN.CFG";
  write_bytes(file, Bytes(140, 0x41));
  Options options;
  options.action = Action::list;
  options.location = dir_.string();
  EXPECT_EQ(run(options), 0);
  EXPECT_EQ(out_.str(), format_key_list(factory_keys, 'N'));
  EXPECT_EQ(err_.str(), "qmnkeys: " + file.string() +
                            " is not a Quillmarten configuration file; the factory keys follow\n");
}

// --list reads the emulator's settings: the header names the files, stderr
// the bindings it cannot mark, once; a file it cannot use is one line and
// the list all the same.
TEST_F(CommandLineTest, ListNamesTheEmulatorsFilesAndWhatItCannotMark) {
  const fs::path config = dir_ / "dosbox.conf";
  std::ofstream(config) << "[sdl]\nmapperfile=keys.map\n";
  std::ofstream(dir_ / "keys.map") << "hand_shutdown \"key 284 mod2\" \"stick_0 button 2\"\n";
  Options options;
  options.action = Action::list;
  options.location = dir_.string();
  options.emulator_config = config.string();
  EXPECT_EQ(run(options), 0);
  EXPECT_NE(out_.str().find("\n# DOSBox settings from " + config.string() + ", keys from " +
                            (dir_ / "keys.map").string() + "\n"),
            std::string::npos)
      << out_.str();
  EXPECT_EQ(err_.str(), "qmnkeys: " + (dir_ / "QMN.CFG").string() +
                            " does not exist yet; the factory keys follow\n"
                            "qmnkeys: DOSBox bindings with no PC key code, not marked: "
                            "hand_shutdown \"stick_0 button 2\"\n");

  options.emulator_config = (dir_ / "missing.conf").string();
  EXPECT_EQ(run(options), 0);
  EXPECT_EQ(out_.str(), format_key_list(factory_keys, 'N'));
  EXPECT_NE(err_.str().find("\nqmnkeys: DOSBox configuration " + options.emulator_config +
                            " is not there; its settings are not used\n"),
            std::string::npos)
      << err_.str();
  use_emulator_keys({default_emulator_keys().begin(), default_emulator_keys().end()});
}

// The keys go in; every other byte stays, those past the record too, and the
// line on standard output names the file in full.
TEST_F(CommandLineTest, ImportKeepsTheRestOfTheFileAndSaysWhereItSaved) {
  KeyAssignments keys = factory_keys;
  keys[3] = 0x3F00;
  // The file's type byte is none the file manager knows: the list says no type.
  const std::string list = format_key_list(keys, static_cast<char>(distinctive_file()[31]));
  const long name_limit = ::pathconf(dir_.c_str(), _PC_NAME_MAX);
  ASSERT_GT(name_limit, 20);
  Bytes long_file = distinctive_file();
  for (int i = 0; i < 5000; ++i) {
    long_file.push_back(static_cast<std::uint8_t>(i * 11 + 3));
  }
  const struct {
    const char* name;
    std::string file;
    Bytes original;
  } cases[] = {
      {"bytes past the record", "QMN.CFG", long_file},
      {"a name at the directory's limit", std::string(static_cast<std::size_t>(name_limit), 'n'),
       distinctive_file()},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = dir_ / row.file;
    write_bytes(file, row.original);
    ASSERT_EQ(run(import_from_stdin(file), list), 0) << err_.str();
    Bytes expected = row.original;
    for (std::size_t i = 0; i < command_count; ++i) {
      expected[77 + 2 * i] = static_cast<std::uint8_t>(keys[i] & 0xFF);
      expected[78 + 2 * i] = static_cast<std::uint8_t>(keys[i] >> 8);
    }
    EXPECT_EQ(read_bytes(file), expected);
    EXPECT_EQ(out_.str(), "qmnkeys: keys saved in " + file.string() + "\n");
    EXPECT_EQ(err_.str(), "");
  }

  // Named from the current directory: the line gives the path in full.
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  const int status = run(import_from_stdin("./new.cfg"), list);
  fs::current_path(here);
  ASSERT_EQ(status, 0) << err_.str();
  EXPECT_EQ(out_.str(), "qmnkeys: keys saved in " + (dir_ / "new.cfg").string() + "\n");
}

// The file named is the one found: qmn.cfg in a directory, and the reason is
// the save's own.
TEST_F(CommandLineTest, AFailedImportNamesTheFileAndItsReason) {
  const fs::path file = dir_ / "qmn.cfg";
  write_bytes(file, distinctive_file());
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(run(import_from_stdin(dir_), format_key_list(factory_keys, 'N')), exit_failed);
  EXPECT_EQ(err_.str(), "qmnkeys: cannot save " + file.string() + ": Permission denied\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(read_bytes(file), distinctive_file());
}

// A name that holds no file yet lists the factory keys, and says so: a typo
// must not pass for a file. A directory that is not there is refused as the
// dialogue refuses it.
TEST_F(CommandLineTest, ListOfAFileThatIsNotThereSaysSo) {
  fs::create_directory(dir_ / "empty");
  const struct {
    fs::path location;
    int status;
    bool listed;
    std::string err;
  } cases[] = {
      {dir_ / "qm", 0, true,
       "qmnkeys: " + (dir_ / "qm").string() + " does not exist yet; the factory keys follow\n"},
      {dir_ / "empty", 0, true,
       "qmnkeys: " + (dir_ / "empty/QMN.CFG").string() +
           " does not exist yet; the factory keys follow\n"},
      {dir_ / "dos/qm", exit_cannot_start, false,
       "qmnkeys: " + (dir_ / "dos/qm").string() + ": no such file, and no directory " +
           (dir_ / "dos/").string() + " to make it in\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.location.string());
    Options options;
    options.action = Action::list;
    options.location = row.location.string();
    EXPECT_EQ(run(options), row.status);
    EXPECT_EQ(out_.str(), row.listed ? format_key_list(factory_keys, 'N') : "");
    EXPECT_EQ(err_.str(), row.err);
  }
  EXPECT_FALSE(fs::exists(dir_ / "qm")) << "listing makes nothing";
}

// The factory keys as a list of "number code" lines, with some replaced.
std::string factory_lines(const std::vector<std::pair<int, std::string>>& replaced = {}) {
  std::string text;
  for (std::size_t i = 0; i < command_count; ++i) {
    std::string line = std::to_string(i + 1) + " " + hex(factory_keys[i]);
    for (const auto& [number, other] : replaced) {
      if (number == static_cast<int>(i) + 1) {
        line = std::to_string(number) + " " + other;
      }
    }
    text += line + "\n";
  }
  return text;
}

// However big or endless the list, it is read only as far as a list can go:
// one line says why, and nothing is written.
TEST_F(CommandLineTest, ImportReadsAListWithABound) {
  const fs::path target = dir_ / "target";
  fs::create_directory(target);
  const struct {
    const char* name;
    std::string list_file, input, error;
  } cases[] = {
      {"a MiB and a byte", "-", std::string((1 << 20) + 1, '\0'),
       "qmnkeys: (standard input): more than 1 MiB: this is no key list; nothing written\n"},
      {"a line of 5000 bytes", "-", "1 1E41 " + std::string(5000, 'x') + "\n" + factory_lines(),
       "qmnkeys: (standard input):1: more than 4096 bytes in one line: this is no key list\n"
       "qmnkeys: nothing written\n"},
      {"a directory", dir_.string(), "",
       "qmnkeys: cannot read " + dir_.string() + ": Is a directory\n"},
      {"no file", (dir_ / "none").string(), "",
       "qmnkeys: cannot read " + (dir_ / "none").string() + ": No such file or directory\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Options options = import_from_stdin(target);
    options.list_file = row.list_file;
    EXPECT_EQ(run(options, row.input), exit_failed);
    EXPECT_EQ(err_.str(), row.error);
    EXPECT_TRUE(fs::is_empty(target));
  }
  // Up to the bound, a list is a list.
  EXPECT_EQ(run(import_from_stdin(target), factory_lines() + std::string(1 << 19, '\n')), 0)
      << err_.str();
}

// What the dialogue folds, the import folds before its checks, and a code no
// keystroke gives is refused.
TEST_F(CommandLineTest, ImportHoldsKeysInTheFormTheDialogueStores) {
  const fs::path file = dir_ / "QMN.CFG";
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;
    std::string error;  // empty: taken
    KeyCode stored;     // command 1's key then
  } cases[] = {
      {"gray Up",
       {{1, "48E0"}},
       ":1: command 1: Up (48E0, read as 4800) is a pre-defined key and cannot be used\n",
       0},
      {"gray Ins beside Ins",
       {{26, "52E0"}},
       ":26: command 26: Ins (52E0, read as 5200) is given to command 19 too (line 19): no "
       "duplicates allowed\n",
       0},
      {"pad + beside +",
       {{26, "4E2B"}},
       ":26: command 26: + (4E2B, read as 0D2B) is given to command 23 too (line 23): no "
       "duplicates allowed\n",
       0},
      {"pad Enter beside Enter",
       {{26, "E00D"}},
       ":26: command 26: Enter (E00D, read as 1C0D) is given to command 21 too (line 21): no "
       "duplicates allowed\n",
       0},
      {"c beside C",
       {{26, "2E63"}},
       ":26: command 26: C (2E63, read as 2E43) is given to command 2 too (line 2): no "
       "duplicates allowed\n",
       0},
      {"no key", {{1, "0000"}}, ":1: command 1: 0000 is no keystroke's code\n", 0},
      {"alpha",
       {{1, "00E0"}},
       ":1: command 1: 00E0 reads as 0000, which is no keystroke's code\n",
       0},
      {"no scan code", {{1, "FFFF"}}, ":1: command 1: FFFF: no PC key has scan code FF\n", 0},
      {"a", {{1, "1E61"}}, "", 0x1E41},
      {"German ö", {{1, "2794"}}, "", 0x2794},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::error_code ignored;
    fs::remove(file, ignored);
    const int status = run(import_from_stdin(dir_), factory_lines(row.lines));
    if (!row.error.empty()) {
      EXPECT_EQ(status, exit_failed);
      EXPECT_EQ(err_.str(), "qmnkeys: (standard input)" + row.error + "qmnkeys: nothing written\n");
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_EQ(status, 0) << err_.str();
    const Bytes bytes = read_bytes(file);
    ASSERT_EQ(bytes.size(), 140u);
    EXPECT_EQ(bytes[77] | bytes[78] << 8, row.stored);
  }
}

// The keyboard type goes with the keys; a list that does not say keeps the
// target's, and a key the type lacks is refused.
TEST_F(CommandLineTest, ImportCarriesTheKeyboardType) {
  ConfigRecord record{};
  factory_config(record, factory_keys, 3);
  record.keyboard_type = 'E';
  const ConfigBytes record_bytes = encode_config(record);
  const Bytes enhanced(record_bytes.begin(), record_bytes.end());
  const fs::path from = dir_ / "from.cfg", fresh = dir_ / "fresh.cfg";
  write_bytes(from, enhanced);
  Options list_options;
  list_options.action = Action::list;
  list_options.location = from.string();
  ASSERT_EQ(run(list_options), 0);
  const std::string list = out_.str();
  ASSERT_EQ(run(import_from_stdin(fresh), list), 0) << err_.str();
  EXPECT_EQ(read_bytes(fresh).at(31), 'E');

  // Without the type's line: the target's, Enhanced here.
  ASSERT_EQ(run(import_from_stdin(from), factory_lines({{1, "8C00"}})), 0) << err_.str();
  EXPECT_EQ(read_bytes(from).at(31), 'E');
  // Normal there: Alt+F12 cannot be had, unless the list says Enhanced.
  Bytes normal = enhanced;
  normal[31] = 'N';
  const fs::path to = dir_ / "normal.cfg";
  write_bytes(to, normal);
  EXPECT_EQ(run(import_from_stdin(to), factory_lines({{1, "8C00"}})), exit_failed);
  EXPECT_EQ(err_.str(),
            "qmnkeys: (standard input):1: command 1: Alt∙F12 (8C00) is no key of a Normal "
            "keyboard\nqmnkeys: nothing written\n");
  EXPECT_EQ(read_bytes(to), normal);
  ASSERT_EQ(run(import_from_stdin(to), "Keyboard Enhanced\n" + factory_lines({{1, "8C00"}})), 0)
      << err_.str();
  EXPECT_EQ(read_bytes(to).at(31), 'E');
}

// Text from outside reaches the terminal with its control bytes escaped, a
// long field in part, and a flood of mistakes as twenty and a count.
TEST_F(CommandLineTest, HostileTextIsNotEchoedWholeOrRaw) {
  std::string flood;
  for (int i = 0; i < 10000; ++i) {
    flood += "x\n";
  }
  EXPECT_EQ(run(import_from_stdin(dir_), flood), exit_failed);
  const std::string told = err_.str();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 22) << told.substr(0, 2000);
  EXPECT_NE(told.find("qmnkeys: (standard input): 9981 more mistakes not told\n"
                      "qmnkeys: nothing written\n"),
            std::string::npos)
      << told.substr(0, 2000);

  EXPECT_EQ(run(import_from_stdin(dir_), "1 \x1b]0;owned\x07" + std::string(1000, 'A')),
            exit_failed);
  const std::string field = err_.str().substr(0, err_.str().find('\n'));
  EXPECT_EQ(field.find_first_of("\x1b\x07"), std::string::npos) << field;
  EXPECT_NE(field.find("'\\x1B]0;owned\\x07AAA"), std::string::npos) << field;
  EXPECT_LT(field.size(), 160u) << field;

  Options options = import_from_stdin(dir_);
  options.list_file = (dir_ / "\x1b]0;owned\x07").string();
  EXPECT_EQ(run(options), exit_failed);
  EXPECT_EQ(err_.str(), "qmnkeys: cannot read " + dir_.string() +
                            "/\\x1B]0;owned\\x07: No such file or directory\n");
  const char* const args[] = {"--\x1b[2J"};
  EXPECT_EQ(run(parse_options(args)), exit_cannot_start);
  EXPECT_EQ(err_.str().find('\x1b'), std::string::npos) << err_.str();
}

}  // namespace
