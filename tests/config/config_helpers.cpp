// Fixture files and processes for the configuration file tests.
#include "tests/config/config_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

const KeyAssignments test_factory_keys = {
    0x1E41, 0x2E43, 0x2F56, 0x2044, 0x2247, 0x264C, 0x324D, 0x1352, 0x1655,
    0x3042, 0x1245, 0x2146, 0x184F, 0x1950, 0x1F53, 0x1454, 0x1157, 0x2D58,
    0x5200, 0x3920, 0x1C0D, 0x1C0A, 0x0D2B, 0x0C2D, 0x7300, 0x7700,
};

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qmn-config-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Directories a test made unwritable must be writable again to be emptied.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      ::chmod(it->path().c_str(), 0700);
    }
  }
  ::chmod(path_.c_str(), 0700);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDirectory::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void write_file(const std::string& path, const Bytes& bytes, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + path);
    }
  }
  ::chmod(path.c_str(), mode);
}

std::optional<Bytes> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t permission_bits(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

namespace {

void put_text(Bytes& bytes, std::size_t offset, const char* text, std::size_t size) {
  std::memcpy(bytes.data() + offset, text, size);
}

void put_word(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

Bytes valid_file() {
  Bytes bytes(config_record_size);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  put_text(bytes, 0, "Quillmarten Config File ", 25);
  bytes[31] = 'E';
  put_word(bytes, 47, 1);
  put_text(bytes, 135, "\xB0\xB0\xB0", 4);
  return bytes;
}

Bytes with_factory_settings(Bytes bytes, bool colour) {
  bytes.resize(config_record_size);
  put_text(bytes, 25, "BNBNOY", 6);
  bytes[31] = 'N';
  put_text(bytes, 32, "LIST", 5);
  put_word(bytes, 47, 0);
  const std::uint16_t attributes[14] = {0x1D,
                                        0x13,
                                        0x17,
                                        0x1E,
                                        std::uint16_t(colour ? 0x71 : 0x70),
                                        std::uint16_t(colour ? 0x7E : 0x79),
                                        0x57,
                                        0x5E,
                                        0x5F,
                                        0x70,
                                        0x40,
                                        0x4E,
                                        0x4F,
                                        0x01};
  for (std::size_t i = 0; i < 14; ++i) {
    put_word(bytes, 49 + 2 * i, attributes[i]);
  }
  for (std::size_t i = 0; i < command_count; ++i) {
    put_word(bytes, 77 + 2 * i, test_factory_keys[i]);
  }
  put_word(bytes, 129, 1);
  put_word(bytes, 131, 1);
  put_word(bytes, 133, 3);
  return bytes;
}

KeyAssignments keys_in(const Bytes& bytes) {
  KeyAssignments keys{};
  for (std::size_t i = 0; i < command_count; ++i) {
    keys[i] = static_cast<KeyCode>(bytes[77 + 2 * i] | bytes[78 + 2 * i] << 8);
  }
  return keys;
}

std::string byte_differences(const std::optional<Bytes>& got, const Bytes& expected) {
  if (!got) {
    return "no file";
  }
  std::string text;
  if (got->size() != expected.size()) {
    text = std::to_string(got->size()) + " bytes, not " + std::to_string(expected.size()) + ";";
  }
  int shown = 0;
  for (std::size_t i = 0; i < std::min(got->size(), expected.size()) && shown < 12; ++i) {
    if ((*got)[i] != expected[i]) {
      char item[64];
      std::snprintf(item, sizeof item, " offset %zu: %02X, not %02X;", i, (*got)[i], expected[i]);
      text += item;
      ++shown;
    }
  }
  return text;
}

int run_in_child(const std::function<int()>& body, unsigned deadline_seconds,
                 std::optional<uid_t> uid) {
  const pid_t child = ::fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    ::alarm(deadline_seconds);  // SIGALRM ends a child that blocks
    if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) {
      ::_exit(126);
    }
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
