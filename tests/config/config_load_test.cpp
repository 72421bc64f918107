// Loading QMN.CFG: which files are taken, which give factory settings, the
// warning for a file that is not recognised, and where the file is looked for.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "config/config.h"
#include "tests/config/config_helpers.h"
#include "ui/console/host.h"
#include "ui/console/scripted_console.h"
#include "ui/screen.h"

namespace {

Bytes prefix(const Bytes& bytes, std::size_t size) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes changed(Bytes bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
  return bytes;
}

enum class Outcome { accepted, factory, warned };

struct LoadCase {
  const char* name;
  std::function<void(const ScratchDirectory&)> make;  // puts the file (or none) in place
  Outcome outcome;
  Bytes content;  // what the file holds, for the expected record
};

void put(const ScratchDirectory& dir, const Bytes& bytes) {
  write_file(dir / "QMN.CFG", bytes);
}

TEST(LoadConfig, TakesRecognisedFilesAndFallsBackToFactorySettings) {
  const Bytes valid = valid_file();
  Bytes long_file = valid;
  long_file.resize(200, 0x5A);
  const Bytes no_final_space = changed(valid, 23, '_');
  const Bytes lower_case = changed(valid, 0, 'q');
  const Bytes byte_24 = changed(valid, 24, 'X');
  const Bytes bad_trailer = changed(valid, 136, 0xB1);
  const Bytes byte_138 = changed(valid, 138, 0x01);
  const auto file = [](Bytes bytes) {
    return [bytes](const ScratchDirectory& dir) { put(dir, bytes); };
  };
  const LoadCase cases[] = {
      {"no file", [](const ScratchDirectory&) {}, Outcome::factory, {}},
      {"0 bytes", file({}), Outcome::factory, {}},
      {"139 bytes", file(prefix(valid, 139)), Outcome::factory, prefix(valid, 139)},
      {"140 bytes", file(valid), Outcome::accepted, valid},
      {"200 bytes", file(long_file), Outcome::accepted, valid},
      {"snow setting with a high byte", file(changed(valid, 48, 0x02)), Outcome::accepted,
       changed(valid, 48, 0x02)},
      {"signature without its final space", file(no_final_space), Outcome::warned, no_final_space},
      {"signature in another case", file(lower_case), Outcome::warned, lower_case},
      {"byte 24 not zero", file(byte_24), Outcome::warned, byte_24},
      {"trailer byte changed", file(bad_trailer), Outcome::warned, bad_trailer},
      {"byte 138 not zero", file(byte_138), Outcome::warned, byte_138},
      {"a directory named QMN.CFG",
       [](const ScratchDirectory& dir) { ::mkdir((dir / "QMN.CFG").c_str(), 0755); },
       Outcome::factory,
       {}},
      {"a name differing only in case",
       [&](const ScratchDirectory& dir) { write_file(dir / "Qmn.cfg", valid); }, Outcome::accepted,
       valid},
      {"a directory named QMN.CFG beside the real qmn.cfg",
       [&](const ScratchDirectory& dir) {
         ::mkdir((dir / "QMN.CFG").c_str(), 0755);
         write_file(dir / "qmn.cfg", valid);
       },
       Outcome::accepted, valid},
      {"a symbolic link to the file",
       [&](const ScratchDirectory& dir) {
         ::mkdir((dir / "elsewhere").c_str(), 0755);
         write_file(dir / "elsewhere/settings", valid);
         ASSERT_EQ(::symlink("elsewhere/settings", (dir / "QMN.CFG").c_str()), 0);
       },
       Outcome::accepted, valid},
  };
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.name);
    ScratchDirectory dir;
    row.make(dir);
    const std::vector<std::string> names_before = dir.names();
    ScriptedConsole pc;
    set_console(pc);
    pc.set_video_mode(3);
    // F11 has no standard-service code: the warning reads the standard
    // service whatever type the file names, so it drops F11 and waits on.
    pc.press(PcKey::f11).press(PcKey::enter);
    video_state.snow_check = 0x55;
    ConfigRecord record{};
    char keyboard_type = '?';
    KeyAssignments keys{};
    ConfigLocation location = locate_config((dir / "qmnkeys").c_str());
    load_config(record, location, &keyboard_type, keys, test_factory_keys);

    const Bytes expected = row.outcome == Outcome::accepted
                               ? row.content
                               : with_factory_settings(row.content, /*colour=*/true);
    const ConfigBytes got = encode_config(record);
    EXPECT_EQ(byte_differences(Bytes(got.begin(), got.end()), expected), "");
    EXPECT_EQ(keys, keys_in(expected));
    EXPECT_EQ(keyboard_type, static_cast<char>(expected[31]));
    EXPECT_EQ(video_state.snow_check, expected[47] | expected[48] << 8);
    EXPECT_EQ(dir.names(), names_before) << "loading never writes";

    const bool bell = std::count(pc.events().begin(), pc.events().end(), "bell") > 0;
    if (row.outcome == Outcome::warned) {
      EXPECT_TRUE(bell);
      EXPECT_EQ(pc.steps_left(), 0u) << "the warning waits for a standard-service key";
      ASSERT_FALSE(pc.key_waits().empty());
      const auto& seen = pc.key_waits().back().screen;
      EXPECT_EQ(screen_row(seen, 6), "Invalid configuration file found...");
      EXPECT_EQ(screen_row(seen, 7), "...Defaults are now set...Press any key to continue...");
    } else {
      EXPECT_FALSE(bell);
      EXPECT_EQ(pc.steps_left(), 2u) << "no key wait";
      EXPECT_EQ(screen_row(pc.screen(), 6), "");
    }
  }
}

TEST(LoadConfig, FactoryColoursFollowTheTextMode) {
  const struct {
    std::uint8_t mode;
    bool colour;
  } cases[] = {{3, true}, {1, true}, {2, false}, {7, false}, {0, false}};
  for (const auto& row : cases) {
    SCOPED_TRACE("mode " + std::to_string(row.mode));
    ScratchDirectory dir;
    ScriptedConsole pc;
    set_console(pc);
    pc.set_video_mode(row.mode);
    ConfigRecord record{};
    char keyboard_type = 0;
    KeyAssignments keys{};
    ConfigLocation location = locate_config((dir / "qmnkeys").c_str());
    load_config(record, location, &keyboard_type, keys, test_factory_keys);
    const ConfigBytes got = encode_config(record);
    EXPECT_EQ(
        byte_differences(Bytes(got.begin(), got.end()), with_factory_settings({}, row.colour)), "");
  }
}

// A FIFO, a socket, a device or a directory named QMN.CFG is no configuration file:
// loading gives factory settings at once, saving fails and leaves it be. Run
// in a child with a deadline, so a blocking open fails the test instead of
// hanging it.
TEST(ConfigFile, NodesThatAreNoRegularFileCountAsMissing) {
  const struct {
    const char* name;
    std::function<bool(const std::string&)> make;
    mode_t type;
  } cases[] = {
      {"FIFO", [](const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }, S_IFIFO},
      {"directory", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; },
       S_IFDIR},
      {"socket",
       [](const std::string& path) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
         const bool bound = path.size() < sizeof(address.sun_path) &&
                            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         ::close(fd);
         return bound;
       },
       S_IFSOCK},
      {"link to a device",
       [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; }, S_IFLNK},
  };
  enum Failure { none, not_factory, waited_for_key, saved, node_changed };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ScratchDirectory dir;
    const std::string path = dir / "QMN.CFG";
    ASSERT_TRUE(row.make(path)) << std::strerror(errno);
    const int result = run_in_child(
        [&] {
          ScriptedConsole pc;
          set_console(pc);
          pc.press(PcKey::enter);
          ConfigRecord record{};
          char keyboard_type = 0;
          KeyAssignments keys{};
          const std::string program = dir / "qmnkeys";
          ConfigLocation location = locate_config(program.c_str());
          load_config(record, location, &keyboard_type, keys, test_factory_keys);
          const ConfigBytes got = encode_config(record);
          if (Bytes(got.begin(), got.end()) != with_factory_settings({}, true)) {
            return not_factory;
          }
          if (pc.steps_left() != 1) {
            return waited_for_key;
          }
          if (save_config(record, location, 'N', keys)) {
            return saved;
          }
          struct stat status {};
          if (::lstat(path.c_str(), &status) != 0 || (status.st_mode & S_IFMT) != row.type) {
            return node_changed;
          }
          return none;
        },
        /*deadline_seconds=*/10);
    EXPECT_EQ(result, none) << "1 not factory, 2 waited for a key, 3 saved, 4 node changed, "
                               "-1 blocked past the deadline";
  }
}

// A look at the file that fails for another reason than its absence (a
// folder that may not be searched) is said, not taken for a missing file; the
// save does not replace what it could not see.
TEST(ConfigFile, ALookThatFailsIsNoMissingFile) {
  ScratchDirectory dir;
  write_file(dir / "QMN.CFG", valid_file());
  ScriptedConsole pc;
  set_console(pc);
  file_io().status = [](const char*, bool, FileStatus&) {
    errno = EACCES;
    return -1;
  };
  ConfigLocation location = locate_config((dir / "qmnkeys").c_str());
  ConfigRecord record{};
  EXPECT_EQ(read_config(record, location), ConfigFile::unreadable);
  EXPECT_EQ(location.read_error, EACCES);
  EXPECT_FALSE(save_config(record, location, 'N', test_factory_keys));
  EXPECT_EQ(errno, EACCES);
  file_io() = system_file_io();
  EXPECT_EQ(byte_differences(read_file(dir / "QMN.CFG"), valid_file()), "");
}

TEST(ConfigPath, BesideTheProgramAsInvoked) {
  const std::string long_directory = "/" + std::string(300, 'd') + "/" + std::string(300, 'e');
  const struct {
    const char* program;
    std::string expected;
  } cases[] = {
      {"/opt/quill/qmnkeys", "/opt/quill/QMN.CFG"},
      {"./qmnkeys", "./QMN.CFG"},
      {"/qmnkeys", "/QMN.CFG"},
      {"qmnkeys", "QMN.CFG"},
      {"", "QMN.CFG"},
      {nullptr, "QMN.CFG"},
      {"C:\\UTIL\\KEYS.EXE", "QMN.CFG"},  // a backslash is part of the name here
      {"bin//", "bin//QMN.CFG"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.program != nullptr ? row.program : "(null)");
    EXPECT_EQ(locate_config(row.program).path, row.expected);
  }
  EXPECT_EQ(locate_config((long_directory + "/qmnkeys").c_str()).path, long_directory + "/QMN.CFG");
}

// The file or directory the command line names; "" where it may be used.
TEST(ConfigLocation, FileOrDirectoryNamed) {
  ScratchDirectory dir;
  write_file(dir / "keys.cfg", valid_file());
  ::mkdir((dir / "qm").c_str(), 0755);
  write_file(dir / "qm/qmn.cfg", valid_file());
  ::mkdir((dir / "empty").c_str(), 0755);
  ::mkfifo((dir / "fifo").c_str(), 0644);
  const std::string program = dir / "bin/qmnkeys";
  const struct {
    std::string location;
    std::string error;      // "" when taken
    std::string path = "";  // the location's then
    int found = 0;          // what the look-up found there
  } cases[] = {
      {dir / "keys.cfg", "", dir / "keys.cfg", 0},
      {dir / "qm", "", dir / "qm/qmn.cfg", 0},
      {dir / "qm/", "", dir / "qm/qmn.cfg", 0},
      {dir / "qm/QMN.CFG", "", dir / "qm/qmn.cfg", 0},
      {dir / "empty", "", dir / "empty/QMN.CFG", ENOENT},
      {dir / "empty/new.cfg", "", dir / "empty/new.cfg", ENOENT},
      {dir / "none/QMN.CFG",
       dir / "none/QMN.CFG: no such file, and no directory " + dir / "none/ to make it in"},
      {dir / "none/", dir / "none/: no such file, and no directory " + dir / "none/ to make it in"},
      {dir / "keys.cfg/x", dir / "keys.cfg/x: Not a directory"},
      {dir / "fifo", dir / "fifo: not a regular file or a directory"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.location);
    std::string error;
    const ConfigLocation location = locate_config(program.c_str(), row.location.c_str(), error);
    EXPECT_EQ(error, row.error);
    if (row.error.empty()) {
      EXPECT_EQ(location.path, row.path);
      EXPECT_EQ(location.found, row.found);
    }
  }
  std::string error;
  EXPECT_EQ(locate_config(program.c_str(), nullptr, error).path, dir / "bin/QMN.CFG");
  EXPECT_EQ(error, "");
}

TEST(FileExists, RegularFilesOnly) {
  ScratchDirectory dir;
  ScriptedConsole pc;
  set_console(pc);
  write_file(dir / "plain", {1, 2, 3});
  ::mkdir((dir / "folder").c_str(), 0755);
  const struct {
    const char* name;
    std::uint16_t mask;
    int exact;
    int expected;
  } cases[] = {
      {"plain", 0x27, 0, 1},  {"plain", 0x20, 1, 1},  {"plain", 0x27, 1, 0},
      {"folder", 0x37, 0, 0}, {"absent", 0x27, 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.name) + " mask " + std::to_string(row.mask) + " exact " +
                 std::to_string(row.exact));
    EXPECT_EQ(file_exists((dir / row.name).c_str(), row.mask, row.exact), row.expected);
  }
}

}  // namespace
