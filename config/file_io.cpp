// The system's own calls behind the configuration file's replaceable ones.
#include "config/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>

#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
// Binary always: the record has bytes 0Dh and 1Ah in it.
int system_open(const char* path, int flags, mode_t /*mode*/) {
  return ::_wopen(wide_path(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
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
#else
int system_open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
#endif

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
  return FileIo{system_open, system_write, ::_commit, ::_close, system_rename};
#else
  return FileIo{system_open, ::write, ::fsync, ::close, ::rename};
#endif
}

FileIo& file_io() {
  static FileIo active = system_file_io();
  return active;
}
