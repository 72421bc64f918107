// Saving QMN.CFG: the bytes written after each kind of load, and that the old
// file survives every failure, keeps its mode and stays where its link points.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/file_io.h"
#include "tests/config/config_helpers.h"
#include "ui/console/scripted_console.h"

namespace {

class SaveConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    set_console(pc_);
    pc_.set_video_mode(3);
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    file_io() = system_file_io();
  }

  // Loads from the scratch directory, answering the warning's key wait.
  void load() {
    pc_.press(PcKey::space);
    std::string error;
    location_ = locate_config(program_.c_str(), named_.empty() ? nullptr : named_.c_str(), error);
    ASSERT_EQ(error, "");
    load_config(record_, location_, &keyboard_type_, keys_, test_factory_keys);
  }
  bool save() { return save_config(record_, location_, keyboard_type_, keys_); }
  // The user's edits: two keys and the keyboard type.
  void edit() {
    keys_[0] = 0x1E61;
    keys_[25] = 0x3B00;
    keyboard_type_ = 'E';
  }
  // bytes after the edits, with signature and trailer as a save writes them.
  Bytes saved_form(Bytes bytes) const {
    bytes.resize(config_record_size);
    std::memcpy(bytes.data(), "Quillmarten Config File ", 25);
    bytes[31] = 'E';
    for (std::size_t i = 0; i < command_count; ++i) {
      bytes[77 + 2 * i] = static_cast<std::uint8_t>(keys_[i] & 0xFF);
      bytes[78 + 2 * i] = static_cast<std::uint8_t>(keys_[i] >> 8);
    }
    std::memcpy(bytes.data() + 135, "\xB0\xB0\xB0", 4);
    return bytes;
  }

  ScriptedConsole pc_;
  ScratchDirectory dir_;
  std::string program_ = dir_ / "qmnkeys";
  std::string file_ = dir_ / "QMN.CFG";
  std::string named_;  // the file the command line names, if any
  ConfigLocation location_;
  ConfigRecord record_{};
  char keyboard_type_ = 0;
  KeyAssignments keys_{};
  mode_t old_umask_ = 0;
};

TEST_F(SaveConfig, AfterAMissingFileWritesTheFactoryLayout) {
  load();
  edit();
  ASSERT_TRUE(save()) << std::strerror(errno);
  const Bytes expected = saved_form(with_factory_settings({}, /*colour=*/true));
  EXPECT_EQ(byte_differences(read_file(file_), expected), "");
  for (std::size_t offset : {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 139}) {
    EXPECT_EQ(expected[offset], 0) << "offset " << offset;
  }
  EXPECT_EQ(permission_bits(file_), 0644u) << "a new file gets 0666 less the umask";
}

TEST_F(SaveConfig, AfterAnInvalidFileKeepsTheBytesFactorySettingsLeaveAlone) {
  Bytes invalid = valid_file();
  invalid[0] = 'q';
  invalid[138] = 7;
  write_file(file_, invalid);
  load();
  edit();
  ASSERT_TRUE(save()) << std::strerror(errno);
  const Bytes written = *read_file(file_);
  EXPECT_EQ(byte_differences(written, saved_form(with_factory_settings(invalid, true))), "");
  for (std::size_t offset : {37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 139}) {
    EXPECT_EQ(written[offset], invalid[offset]) << "offset " << offset;
  }
}

// The file manager reads the first 140 bytes; what follows them is not ours
// to cut, recognised file or not, however long.
TEST_F(SaveConfig, KeepsTheBytesPastTheRecord) {
  Bytes invalid = valid_file();
  invalid[0] = 'q';
  const struct {
    const char* name;
    Bytes record;
    std::size_t size;
    bool recognised;
  } cases[] = {
      {"recognised, 141 bytes", valid_file(), 141, true},
      {"recognised, 200 bytes", valid_file(), 200, true},
      {"recognised, 10000 bytes", valid_file(), 10000, true},
      {"not recognised, 300 bytes", invalid, 300, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    Bytes original = row.record;
    for (std::size_t i = original.size(); i < row.size; ++i) {
      original.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    }
    write_file(file_, original);
    load();
    edit();
    ASSERT_TRUE(save()) << std::strerror(errno);
    const Bytes written = *read_file(file_);
    ASSERT_EQ(written.size(), row.size);
    for (std::size_t offset = 0; offset < 140 && row.recognised; ++offset) {
      const bool ours = offset == 31 || (offset >= 77 && offset <= 128);
      if (!ours) {
        EXPECT_EQ(written[offset], original[offset]) << "offset " << offset;
      }
    }
    Bytes expected =
        saved_form(row.recognised ? original : with_factory_settings(original, /*colour=*/true));
    expected.insert(expected.end(), original.begin() + 140, original.end());
    EXPECT_EQ(byte_differences(written, expected), "");
  }
}

// ---- Faults injected into one step of the save.

int failures_left = 0;  // the injected write fails after this many short writes
int fail_open(const char* path, int flags, mode_t mode) {
  if ((flags & O_CREAT) != 0) {
    errno = ENOSPC;
    return -1;
  }
  return system_file_io().open(path, flags, mode);
}
ssize_t fail_read(int, void*, std::size_t) {
  errno = EIO;
  return -1;
}
ssize_t fail_write(int, const void*, std::size_t) {
  errno = EIO;
  return -1;
}
ssize_t short_then_fail_write(int fd, const void* data, std::size_t count) {
  if (failures_left-- > 0) {
    return ::write(fd, data, count / 2);
  }
  errno = ENOSPC;
  return -1;
}
ssize_t short_write(int fd, const void* data, std::size_t count) {
  return ::write(fd, data, std::min<std::size_t>(count, 9));
}
int fail_fsync(int) {
  errno = EIO;
  return -1;
}
int fail_close(int fd) {
  ::close(fd);
  errno = EIO;
  return -1;
}
int fail_rename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST_F(SaveConfig, AFaultAtAnyStepLeavesTheOldFileAndReportsFailure) {
  const struct {
    const char* step;
    void (*inject)(FileIo&);
    int error;
  } cases[] = {
      {"create", [](FileIo& io) { io.open = fail_open; }, ENOSPC},
      {"read the old file's tail", [](FileIo& io) { io.read = fail_read; }, EIO},
      {"write", [](FileIo& io) { io.write = fail_write; }, EIO},
      {"short write", [](FileIo& io) { io.write = short_then_fail_write; }, ENOSPC},
      {"flush", [](FileIo& io) { io.fsync = fail_fsync; }, EIO},
      {"close", [](FileIo& io) { io.close = fail_close; }, EIO},
      {"rename", [](FileIo& io) { io.rename = fail_rename; }, EXDEV},
  };
  const Bytes original = valid_file();
  for (const auto& row : cases) {
    SCOPED_TRACE(row.step);
    write_file(file_, original, 0640);
    load();
    edit();
    failures_left = 2;
    row.inject(file_io());
    errno = 0;
    EXPECT_FALSE(save());
    EXPECT_EQ(errno, row.error) << std::strerror(errno);
    file_io() = system_file_io();
    EXPECT_EQ(byte_differences(read_file(file_), original), "");
    EXPECT_EQ(permission_bits(file_), 0640u);
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"QMN.CFG"}) << "no temporary file left";
  }
}

TEST_F(SaveConfig, ShortWritesAreResumed) {
  write_file(file_, valid_file());
  load();
  edit();
  file_io().write = short_write;
  ASSERT_TRUE(save()) << std::strerror(errno);
  EXPECT_EQ(byte_differences(read_file(file_), saved_form(valid_file())), "");
}

// ---- Permissions, links and names.

TEST_F(SaveConfig, KeepsPermissionBitsAndOwner) {
  write_file(file_, valid_file(), 0604);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(file_.c_str(), 65534, 65534), 0) << std::strerror(errno);
  }
  ::umask(077);  // would take every group and other bit from a new file
  load();
  ASSERT_TRUE(save()) << std::strerror(errno);
  EXPECT_EQ(permission_bits(file_), 0604u);
  if (root) {
    struct stat status {};
    ASSERT_EQ(::stat(file_.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 65534u);
  }
}

TEST_F(SaveConfig, AReadOnlyFileIsNotReplaced) {
  write_file(file_, valid_file(), 0444);
  load();
  edit();
  errno = 0;
  EXPECT_FALSE(save());
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(byte_differences(read_file(file_), valid_file()), "");
}

// Permissions as the system checks them, for an unprivileged user: root
// drops to nobody in a child, who owns the directory but not the file (a
// rename there would succeed); anyone else gets a directory without write
// permission.
TEST_F(SaveConfig, AFileTheUserMayNotWriteIsNotReplaced) {
  write_file(file_, valid_file(), 0644);
  std::optional<uid_t> user;
  if (::geteuid() == 0) {
    user = 65534;
    ASSERT_EQ(::chown(dir_.path().c_str(), 65534, 65534), 0) << std::strerror(errno);
    ::chmod(dir_.path().c_str(), 0755);
  } else {
    ::chmod(dir_.path().c_str(), 0555);
  }
  load();
  edit();
  enum Result { refused, cannot_see_file, saved, wrong_error, file_changed };
  const int result = run_in_child(
      [&] {
        if (::access(file_.c_str(), R_OK) != 0) {
          return cannot_see_file;
        }
        errno = 0;
        if (save()) {
          return saved;
        }
        if (errno != EACCES) {
          return wrong_error;
        }
        return read_file(file_) == valid_file() ? refused : file_changed;
      },
      /*deadline_seconds=*/10, user);
  if (result == 126 || result == cannot_see_file) {
    GTEST_SKIP() << "cannot run as an unprivileged user that reaches " << dir_.path();
  }
  EXPECT_EQ(result, refused) << "2 saved, 3 wrong errno, 4 file changed";
  EXPECT_EQ(byte_differences(read_file(file_), valid_file()), "");
}

TEST_F(SaveConfig, ASymbolicLinkKeepsPointingAtTheReplacedTarget) {
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
  const std::string target = dir_ / "real/quill.cfg";
  write_file(target, valid_file(), 0640);
  ASSERT_EQ(::symlink("real/quill.cfg", file_.c_str()), 0);
  load();
  edit();
  ASSERT_TRUE(save()) << std::strerror(errno);
  char link[64] = {};
  ASSERT_GT(::readlink(file_.c_str(), link, sizeof link - 1), 0) << "QMN.CFG is still a link";
  EXPECT_STREQ(link, "real/quill.cfg");
  EXPECT_EQ(byte_differences(read_file(target), saved_form(valid_file())), "");
  EXPECT_EQ(permission_bits(target), 0640u);
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"QMN.CFG", "real"}));
}

// A run that died mid-save under this same process id (ids are reused, and a
// container may give every run the same one) left its new file behind; a
// link planted under the next name must not be followed either.
TEST_F(SaveConfig, LeftoversOfACrashedSaveDoNotBlockTheNext) {
  write_file(file_, valid_file());
  const std::string stem = file_ + ".new-" + std::to_string(::getpid()) + "-";
  write_file(stem + "0", {1, 2, 3});
  ASSERT_EQ(::symlink((dir_ / "victim").c_str(), (stem + "1").c_str()), 0);
  load();
  edit();
  ASSERT_TRUE(save()) << std::strerror(errno);
  EXPECT_EQ(byte_differences(read_file(file_), saved_form(valid_file())), "");
  EXPECT_EQ(byte_differences(read_file(stem + "0"), {1, 2, 3}), "");
  const std::string base = "QMN.CFG.new-" + std::to_string(::getpid()) + "-";
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"QMN.CFG", base + "0", base + "1"}))
      << "the link's target is not created and no new leftover appears";
}

TEST_F(SaveConfig, AFileNamedInAnotherCaseIsTheOneWritten) {
  write_file(dir_ / "qmn.CFG", valid_file());
  load();
  edit();
  ASSERT_TRUE(save()) << std::strerror(errno);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"qmn.CFG"});
  EXPECT_EQ(byte_differences(read_file(dir_ / "qmn.CFG"), saved_form(valid_file())), "");
}

// The new file beside the old has a short name of its own: the old one's name
// and a suffix would pass the directory's limit.
TEST_F(SaveConfig, NamesUpToTheDirectorysLimitAreSaved) {
  const long limit = ::pathconf(dir_.path().c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 20);
  std::vector<std::string> names;
  for (const long length : {limit - 11, limit}) {
    const std::string name = std::string(static_cast<std::size_t>(length) - 4, 'k') + ".cfg";
    SCOPED_TRACE(std::to_string(name.size()) + " bytes");
    names.push_back(name);
    named_ = dir_ / name;
    for (const char* step : {"made", "replaced"}) {
      SCOPED_TRACE(step);
      load();
      edit();
      ASSERT_TRUE(save()) << std::strerror(errno);
      EXPECT_EQ(
          byte_differences(read_file(dir_ / name), saved_form(with_factory_settings({}, true))),
          "");
    }
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir_.names(), names) << "no temporary file left";
}

// A file that is there but whose bytes could not be read was never seen: the
// record holds factory settings in their place, and a save over it would lose
// the file manager's own settings. The save fails for the reason the load
// met, until the file is gone.
TEST_F(SaveConfig, AFileWhoseBytesWereNeverReadIsNotReplaced) {
  const struct {
    const char* name;
    void (*inject)(FileIo&);
    int error;
  } cases[] = {
      {"open refused",
       [](FileIo& io) {
         io.open = [](const char* path, int flags, mode_t mode) {
           if ((flags & O_ACCMODE) == O_RDONLY) {
             errno = EACCES;
             return -1;
           }
           return system_file_io().open(path, flags, mode);
         };
       },
       EACCES},
      {"read fails", [](FileIo& io) { io.read = fail_read; }, EIO},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    write_file(file_, valid_file());
    record_ = {};
    const std::size_t steps_before = pc_.steps_left();
    row.inject(file_io());
    load();
    file_io() = system_file_io();
    EXPECT_EQ(location_.read_error, row.error);
    EXPECT_TRUE(location_.exists);
    const ConfigBytes got = encode_config(record_);
    EXPECT_EQ(byte_differences(Bytes(got.begin(), got.end()), with_factory_settings({}, true)), "");
    EXPECT_EQ(pc_.steps_left(), steps_before + 1) << "no warning, no key wait";

    edit();
    errno = 0;
    EXPECT_FALSE(save());
    EXPECT_EQ(errno, row.error);
    EXPECT_EQ(byte_differences(read_file(file_), valid_file()), "");
    EXPECT_EQ(dir_.names(), std::vector<std::string>{"QMN.CFG"});

    ASSERT_EQ(::unlink(file_.c_str()), 0);
    ASSERT_TRUE(save()) << "nothing left to lose: " << std::strerror(errno);
    EXPECT_EQ(byte_differences(read_file(file_), saved_form(with_factory_settings({}, true))), "");
    ASSERT_EQ(::unlink(file_.c_str()), 0);
  }
}

TEST_F(SaveConfig, WorksThroughPathsOfAnyLengthAndTheCurrentDirectory) {
  std::string deep = dir_.path();
  for (int level = 0; level < 4; ++level) {
    deep += "/" + std::string(120, static_cast<char>('a' + level));
    ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << std::strerror(errno);
  }
  program_ = deep + "/qmnkeys";
  load();
  edit();
  ASSERT_TRUE(save()) << std::strerror(errno);
  EXPECT_EQ(
      byte_differences(read_file(deep + "/QMN.CFG"), saved_form(with_factory_settings({}, true))),
      "");

  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(deep.c_str()), 0);
  program_ = "qmnkeys";
  ConfigRecord reread{};
  char keyboard_type = 0;
  KeyAssignments keys{};
  ConfigLocation here_location = locate_config(program_.c_str());
  load_config(reread, here_location, &keyboard_type, keys, test_factory_keys);
  ASSERT_EQ(::chdir(here), 0);
  EXPECT_EQ(keys, keys_);
  EXPECT_EQ(keyboard_type, 'E');
}

}  // namespace
