// A complete new file in place of the old, one step at a time through the
// host's file calls.
#include "config/file_io.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

bool write_all(int fd, const std::uint8_t* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = file_io().write(fd, data, count);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    data += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// The bytes of the old file past the record, which the file manager does not
// read but which are not ours to drop. No old file: nothing to keep.
bool copy_old_tail(const std::string& old_file, int to, std::size_t skip) {
  FileIo& io = file_io();
  const int from = io.open(old_file.c_str(), O_RDONLY, 0);
  if (from < 0) {
    return errno == ENOENT;
  }
  std::uint8_t buffer[4096];
  bool ok = true;
  for (;;) {
    const ssize_t n = io.read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    const auto got = static_cast<std::size_t>(n);
    const std::size_t skipped = std::min(skip, got);
    skip -= skipped;
    if (!write_all(to, buffer + skipped, got - skipped)) {
      ok = false;
      break;
    }
  }
  const int error = errno;
  io.close(from);
  errno = error;
  return ok;
}

}  // namespace

bool replace_by_new_file(const std::string& target, const ConfigBytes& bytes, mode_t mode,
                         const std::function<bool(int fd)>& prepare) {
  FileIo& io = file_io();
  // A name of its own: target's name and a suffix could pass the directory's
  // limit on names.
  const std::string stem =
      directory_of(target) + "QMN.CFG.new-" + std::to_string(process_id()) + "-";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = stem + std::to_string(attempt);
    fd = io.open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0 && errno != EEXIST) {
      return false;
    }
  }
  if (fd < 0) {
    return false;
  }

  bool ok = (!prepare || prepare(fd)) && write_all(fd, bytes.data(), bytes.size()) &&
            copy_old_tail(target, fd, bytes.size()) && io.fsync(fd) == 0;
  int error = errno;
  if (io.close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && io.rename(temporary.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    io.remove(temporary.c_str());
    errno = error;
  }
  return ok;
}
