// The system's own calls behind the configuration file's replaceable ones.
#include "config/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Binary always: the record has bytes 0Dh and 1Ah in it.
int system_open(const char* path, int flags, mode_t /*mode*/) {
  return ::_wopen(wide_path(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}

ssize_t system_read(int fd, void* data, std::size_t count) {
  return ::_read(fd, data, static_cast<unsigned>(count));
}

ssize_t system_write(int fd, const void* data, std::size_t count) {
  return ::_write(fd, data, static_cast<unsigned>(count));
}

// Over the old file in one step, on the disk before it returns.
int system_rename(const char* from, const char* to) {
  if (MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return 0;
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    default:
      errno = EIO;
      break;
  }
  return -1;
}

int process_id() {
  return ::_getpid();
}

void remove_file(const std::string& path) {
  DeleteFileW(wide_path(path).c_str());
}

std::string directory_part(const std::string& path) {
  return windows_directory_of(path);
}

// _O_NOINHERIT comes with every open.
constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL;
constexpr int old_file_flags = O_RDONLY;
#else
int system_open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

int process_id() {
  return static_cast<int>(::getpid());
}

void remove_file(const std::string& path) {
  ::unlink(path.c_str());
}

std::string directory_part(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr int new_file_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC;
// The old file was found regular; should something else take its place, the
// read does not wait on it.
constexpr int old_file_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
#endif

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
  const int from = io.open(old_file.c_str(), old_file_flags, 0);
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

#ifdef _WIN32
std::wstring wide_path(std::string_view utf8) {
  if (utf8.empty())
    return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}
#endif

FileIo system_file_io() {
#ifdef _WIN32
  return FileIo{system_open, system_read, system_write, ::_commit, ::_close, system_rename};
#else
  return FileIo{system_open, ::read, ::write, ::fsync, ::close, ::rename};
#endif
}

FileIo& file_io() {
  static FileIo active = system_file_io();
  return active;
}

bool replace_by_new_file(const std::string& target, const ConfigBytes& bytes, mode_t mode,
                         const std::function<bool(int fd)>& prepare) {
  FileIo& io = file_io();
  // A name of its own: target's name and a suffix could pass the directory's
  // limit on names.
  const std::string stem =
      directory_part(target) + "QMN.CFG.new-" + std::to_string(process_id()) + "-";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temporary = stem + std::to_string(attempt);
    fd = io.open(temporary.c_str(), new_file_flags, mode);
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
    remove_file(temporary);
    errno = error;
  }
  return ok;
}
