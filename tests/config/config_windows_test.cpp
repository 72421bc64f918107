// QMN.CFG's file on Windows (run under wine): where it is looked for, and a save
// that replaces the old file only by a complete new one.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/config.h"
#include "config/file_io.h"
#include "ui/console/scripted_console.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

namespace fs = std::filesystem;

const KeyAssignments no_keys{};

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowsConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("qmnkeys-config-" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    program_ = (dir_ / "qmnkeys.exe").string();
  }
  void TearDown() override {
    file_io() = system_file_io();
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(dir_, ignored))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_, ignored);
  }
  // The program's own folder is not the test's: the test's is named instead.
  ConfigLocation locate() const {
    std::string error;
    const ConfigLocation location = locate_config(program_.c_str(), dir_.string().c_str(), error);
    EXPECT_EQ(error, "");
    return location;
  }
  bool save() {
    ConfigRecord record{};
    ConfigLocation location = locate();
    return save_config(record, location, 'E', no_keys);
  }
  std::size_t files_in_dir() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path config_file() const { return dir_ / "QMN.CFG"; }

  fs::path dir_;
  std::string program_;
};

TEST(WindowsPaths, DirectoryOfKeepsTheSeparatorAndTheDrive) {
  const struct {
    const char* path;
    const char* directory;
  } cases[] = {
      {"C:\\QMN\\QMNKEYS.EXE", "C:\\QMN\\"},
      {"C:/QMN/qmnkeys.exe", "C:/QMN/"},
      {"C:\\QMNKEYS.EXE", "C:\\"},
      {"C:QMNKEYS.EXE", "C:"},
      {"\\\\server\\share\\qmnkeys.exe", "\\\\server\\share\\"},
      {"qmnkeys.exe", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(directory_of(c.path), c.directory) << c.path;
}

// Whatever the command line calls the program (a bare name found on the
// PATH, another folder), the file is beside the program's own module.
TEST(WindowsPaths, TheFileIsBesideTheModule) {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const fs::path expected = fs::path(module).parent_path() / "QMN.CFG";
  EXPECT_EQ(fs::path(locate_config("qmnkeys").path), expected);
  EXPECT_EQ(fs::path(locate_config("D:\\games\\qmn\\qmnkeys.exe").path), expected);
}

TEST_F(WindowsConfigFile, SaveWritesTheRecordAndReplacesTheOldFile) {
  std::ofstream(config_file(), std::ios::binary) << "old";
  ASSERT_TRUE(save());
  const std::vector<std::uint8_t> file = read_bytes(config_file());
  ASSERT_EQ(file.size(), config_record_size);
  EXPECT_EQ(file[31], 'E');
  EXPECT_EQ(files_in_dir(), 1u);  // no temporary file left
}

TEST_F(WindowsConfigFile, ReadOnlyFileIsRefusedAndKept) {
  std::ofstream(config_file(), std::ios::binary) << "old";
  SetFileAttributesW(config_file().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(save());
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(read_bytes(config_file()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(files_in_dir(), 1u);
}

// Any step of the save failing leaves the old file whole and no temporary
// file behind, and says why.
TEST_F(WindowsConfigFile, FailedStepKeepsTheOldFile) {
  const struct {
    const char* step;
    void (*break_it)(FileIo&);
  } cases[] = {
      {"write",
       [](FileIo& io) {
         io.write = [](int, const void*, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"flush",
       [](FileIo& io) {
         io.fsync = [](int) {
           errno = ENOSPC;
           return -1;
         };
       }},
      {"rename",
       [](FileIo& io) {
         io.rename = [](const char*, const char*) {
           errno = ENOSPC;
           return -1;
         };
       }},
  };
  for (const auto& c : cases) {
    std::ofstream(config_file(), std::ios::binary) << "old";
    file_io() = system_file_io();
    c.break_it(file_io());
    EXPECT_FALSE(save()) << c.step;
    EXPECT_EQ(errno, ENOSPC) << c.step;
    file_io() = system_file_io();
    EXPECT_EQ(read_bytes(config_file()), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << c.step;
    EXPECT_EQ(files_in_dir(), 1u) << c.step;
  }
}

// The file manager reads the first 140 bytes; what follows is kept.
TEST_F(WindowsConfigFile, SaveKeepsTheBytesPastTheRecord) {
  std::vector<std::uint8_t> old(5000);
  for (std::size_t i = 0; i < old.size(); ++i)
    old[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::ofstream(config_file(), std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  ASSERT_TRUE(save());
  const std::vector<std::uint8_t> file = read_bytes(config_file());
  ASSERT_EQ(file.size(), old.size());
  EXPECT_EQ(file[31], 'E');
  EXPECT_TRUE(std::equal(file.begin() + 140, file.end(), old.begin() + 140));
  EXPECT_EQ(files_in_dir(), 1u);
}

// A file whose bytes could not be read is not replaced by a record that never
// saw them.
TEST_F(WindowsConfigFile, AFileThatCannotBeReadIsNotReplaced) {
  ScriptedConsole pc;
  set_console(pc);
  std::ofstream(config_file(), std::ios::binary) << "old";
  file_io().open = [](const char* path, int flags, mode_t mode) {
    if ((flags & (O_WRONLY | O_RDWR)) == 0) {
      errno = EACCES;
      return -1;
    }
    return system_file_io().open(path, flags, mode);
  };
  ConfigRecord record{};
  ConfigLocation location = locate();
  EXPECT_EQ(read_config(record, location), ConfigFile::unreadable);
  EXPECT_EQ(location.read_error, EACCES);
  file_io() = system_file_io();
  EXPECT_FALSE(save_config(record, location, 'E', no_keys));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(read_bytes(config_file()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// The load looks for the file, and reads it, with wide-character calls: a
// folder whose name the ANSI code page cannot hold hides nothing.
TEST_F(WindowsConfigFile, AFileInAFolderWithANonAsciiNameIsFoundAndRead) {
  ScriptedConsole pc;
  set_console(pc);
  const fs::path folder = dir_ / u8"Ärger ñ 日本 Ω";
  fs::create_directory(folder);
  std::vector<std::uint8_t> file(140, 0);
  const std::string signature = "Quillmarten Config File ";
  std::copy(signature.begin(), signature.end(), file.begin());
  file[31] = 'E';
  file[77] = 0x41;
  file[78] = 0x1E;
  file[135] = file[136] = file[137] = 0xB0;
  std::ofstream(folder / "QMN.CFG", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::u8string named = folder.u8string();

  std::string error;
  ConfigLocation location =
      locate_config(program_.c_str(), reinterpret_cast<const char*>(named.c_str()), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(location.found, 0);
  EXPECT_EQ(file_exists(location.path.c_str(), 0x27, 0), 1);
  ConfigRecord record{};
  char keyboard_type = 0;
  KeyAssignments keys{};
  load_config(record, location, &keyboard_type, keys, no_keys);
  EXPECT_TRUE(location.exists);
  EXPECT_EQ(keyboard_type, 'E');
  EXPECT_EQ(keys[0], 0x1E41);
  EXPECT_TRUE(save_config(record, location, 'N', keys));
  EXPECT_EQ(read_bytes(folder / "QMN.CFG")[31], 'N');
  fs::remove_all(folder);
}

TEST_F(WindowsConfigFile, NamedDirectoryOrFileIsUsed) {
  std::string error;
  EXPECT_EQ(fs::path(locate_config(program_.c_str(), dir_.string().c_str(), error).path),
            config_file());
  EXPECT_EQ(error, "");
  const std::string named = (dir_ / "OTHER.CFG").string();
  EXPECT_EQ(locate_config(program_.c_str(), named.c_str(), error).path, named);
  EXPECT_EQ(error, "");
  const std::string nowhere = (dir_ / "missing" / "QMN.CFG").string();
  locate_config(program_.c_str(), nowhere.c_str(), error);
  EXPECT_NE(error, "");
}

}  // namespace
