// QMN.CFG's file on Windows: found beside the program's own module, read
// only when it is a disk file, and saved as on POSIX: a complete new file
// beside the old one, flushed, then moved over it in one step.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "config/config.h"
#include "config/file_io.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

constexpr const char* config_name = "QMN.CFG";

std::string utf8(const std::wstring& text) {
  if (text.empty())
    return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The program's own path, whatever the command line said; empty when the
// system will not tell.
std::string module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return utf8(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::string windows_directory_of(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos)
    return std::string(path.substr(0, separator + 1));
  // "C:QMNKEYS.EXE": the drive's current folder.
  if (path.size() >= 2 && path[1] == ':')
    return std::string(path.substr(0, 2));
  return {};
}

namespace {

// The file or directory the command line named; empty: beside the program.
std::string named_location;
bool named_is_directory = false;

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

// Beside the program's own module: the command line's first word may be a
// bare name found on the PATH, or anything the starting program chose.
std::string config_path(const char* program_path) {
  if (!named_location.empty())
    return named_is_directory ? named_location + config_name : named_location;
  std::string program = module_path();
  if (program.empty() && program_path != nullptr)
    program = program_path;
  return windows_directory_of(program) + config_name;
}

std::string set_config_location(const char* location) {
  named_location.clear();
  named_is_directory = false;
  if (location == nullptr)
    return {};
  const std::string path = location;
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    named_is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    named_location =
        named_is_directory && !path.empty() && !is_separator(path.back()) && path.back() != ':'
            ? path + "\\"
            : path;
    return {};
  }
  const std::string directory = windows_directory_of(path);
  const DWORD folder = directory.empty() ? FILE_ATTRIBUTE_DIRECTORY
                                         : GetFileAttributesW(wide_path(directory).c_str());
  if (path.size() == directory.size() || folder == INVALID_FILE_ATTRIBUTES ||
      !(folder & FILE_ATTRIBUTE_DIRECTORY)) {
    return path + ": no such file, and no directory " + (directory.empty() ? "." : directory) +
           " to make it in";
  }
  named_location = path;
  return {};
}

ReadOutcome read_config_file(const std::string& path, ConfigBytes& bytes, std::size_t& size) {
  size = 0;
  // Only a file on a disk: not a directory, a device name or a pipe.
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ReadOutcome::missing;
  const int fd = file_io().open(path.c_str(), O_RDONLY, 0);
  if (fd < 0)
    return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::unreadable;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
    file_io().close(fd);
    return ReadOutcome::missing;
  }
  bool failed = false;
  while (size < bytes.size()) {
    const ssize_t n = file_io().read(fd, bytes.data() + size, bytes.size() - size);
    failed = n < 0;
    if (n <= 0)
      break;
    size += static_cast<std::size_t>(n);
  }
  const int error = errno;
  file_io().close(fd);
  errno = error;
  if (failed)
    return ReadOutcome::unreadable;
  return size == bytes.size() ? ReadOutcome::complete : ReadOutcome::short_file;
}

std::string full_path(const std::string& path) {
  const std::wstring wide = wide_path(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size)
    return path;
  full.resize(length);
  return utf8(full);
}

bool resolve_links(std::string path, std::string& target) {
  target = std::move(path);
  return true;
}

bool replace_file(const std::string& target, const ConfigBytes& bytes) {
  const DWORD attributes = GetFileAttributesW(wide_path(target).c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) {
      errno = error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
      return false;
    }
  } else {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      errno = EISDIR;
      return false;
    }
    // Read-only is the file's owner saying no, as a mode without write bits.
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      errno = EACCES;
      return false;
    }
  }

  if (!replace_by_new_file(target, bytes, 0666))
    return false;
  // The old file's hidden, system and archive marks stay with the name.
  const DWORD kept =
      attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (exists && kept != 0)
    SetFileAttributesW(wide_path(target).c_str(), kept);
  return true;
}
