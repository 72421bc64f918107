// --list and --import against real files: what is written, what is refused,
// and that a refusal writes nothing.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "app/commands.h"
#include "app/key_list.h"
#include "config/config.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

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
  const std::string list = format_key_list(keys);
  const fs::path file = dir_ / "QMN.CFG";
  const Bytes original = distinctive_file();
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
  EXPECT_EQ(out_.str(), list);
}

// A file that is there but not recognised stays as it is: the dialogue would
// warn and start from factory settings, which --import cannot ask about.
TEST_F(CommandLineTest, ImportLeavesAFileItDoesNotKnow) {
  const std::string list = format_key_list(factory_keys);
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
  EXPECT_EQ(out_.str(), format_key_list(factory_keys));
  EXPECT_EQ(err_.str(), "qmnkeys: " + file.string() +
                            " is not a Quillmarten configuration file; the factory keys follow\n");
}

// The keys go in; every other byte stays, those past the record too, and the
// line on standard output names the file in full.
TEST_F(CommandLineTest, ImportKeepsTheRestOfTheFileAndSaysWhereItSaved) {
  KeyAssignments keys = factory_keys;
  keys[3] = 0x3F00;
  const std::string list = format_key_list(keys);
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
  EXPECT_EQ(run(import_from_stdin(dir_), format_key_list(factory_keys)), exit_failed);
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
    EXPECT_EQ(out_.str(), row.listed ? format_key_list(factory_keys) : "");
    EXPECT_EQ(err_.str(), row.err);
  }
  EXPECT_FALSE(fs::exists(dir_ / "qm")) << "listing makes nothing";
}

}  // namespace
