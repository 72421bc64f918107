// Fixture files and processes for the configuration file tests: a scratch
// directory, byte images of QMN.CFG, and a child process with a deadline.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"

using Bytes = std::vector<std::uint8_t>;

// The factory keys of the command table, in command order.
extern const KeyAssignments test_factory_keys;

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> names() const;  // sorted, without . and ..

 private:
  std::string path_;
};

void write_file(const std::string& path, const Bytes& bytes, mode_t mode = 0644);
std::optional<Bytes> read_file(const std::string& path);
mode_t permission_bits(const std::string& path);

// A recognised 140-byte file whose every other byte is distinctive:
// keyboard type 'E', snow setting 1.
Bytes valid_file();
// bytes, padded with zeros to a record, under the factory settings (offsets
// 25-36 and 47-134) for a colour or a black-and-white text mode.
Bytes with_factory_settings(Bytes bytes, bool colour);
// The 26 key codes at offsets 77-128.
KeyAssignments keys_in(const Bytes& bytes);

// "" when got holds exactly expected; otherwise the sizes and the offsets
// that differ, with both bytes in hex.
std::string byte_differences(const std::optional<Bytes>& got, const Bytes& expected);

// Runs body in a child process, as the given user when uid is set; returns
// body's result, or -1 when the child was killed (the deadline passed) or
// could not start. A body that blocks past the deadline is killed.
int run_in_child(const std::function<int()>& body, unsigned deadline_seconds,
                 std::optional<uid_t> uid = std::nullopt);
