// The host on Windows: every path goes to the wide-character calls, so that a
// folder name outside the ANSI code page is found as it is written.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>

#include "ui/console/host.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}

int fail_with_last_error() {
  errno = errno_of(GetLastError());
  return -1;
}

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
  return fail_with_last_error();
}

int system_remove(const char* path) {
  return DeleteFileW(wide_path(path).c_str()) ? 0 : fail_with_last_error();
}

FileStatus status_of(DWORD attributes) {
  FileStatus status;
  status.kind =
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regular;
  status.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // The low attribute bits are DOS's own.
  status.dos_attributes =
      static_cast<std::uint8_t>(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  status.mode = status.read_only ? 0444 : 0666;
  return status;
}

// No links to follow: a reparse point is its target's kind.
int system_status(const char* path, bool /*follow_links*/, FileStatus& status) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return fail_with_last_error();
  status = status_of(attributes);
  return 0;
}

// A device name or a pipe opens like a file; only a disk file is one.
int system_open_status(int fd, FileStatus& status) {
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    status = FileStatus{};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information))
    return fail_with_last_error();
  status = status_of(information.dwFileAttributes);
  return 0;
}

int system_read_link(const char* /*path*/, std::string& /*target*/) {
  errno = EINVAL;
  return -1;
}

int system_list_directory(const std::string& directory, std::vector<std::string>& names) {
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileW(wide_path(as_directory(directory) + "*").c_str(), &entry);
  if (listing == INVALID_HANDLE_VALUE)
    return fail_with_last_error();
  names.clear();
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..")
      names.push_back(utf8_of(name));
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return 0;
}

// Read-only is all the file says; the rest the open will tell.
int system_may_write(const char* path) {
  FileStatus status;
  if (system_status(path, true, status) != 0)
    return -1;
  if (status.read_only) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// The program's own path; empty when the system will not tell.
std::string module_path() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return utf8_of(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::wstring wide_path(std::string_view utf8) {
  if (utf8.empty())
    return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::string utf8_of(std::wstring_view wide) {
  if (wide.empty())
    return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

FileIo system_file_io() {
  return FileIo{system_open,        system_read,      system_write,          ::_commit,
                ::_close,           system_rename,    system_remove,         system_status,
                system_open_status, system_read_link, system_list_directory, system_may_write};
}

FileIo& file_io() {
  static FileIo active = system_file_io();
  return active;
}

std::string directory_of(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos)
    return std::string(path.substr(0, separator + 1));
  // "C:QMNKEYS.EXE": the drive's current folder.
  if (path.size() >= 2 && path[1] == ':')
    return std::string(path.substr(0, 2));
  return {};
}

std::string as_directory(std::string path) {
  if (!path.empty() && !is_separator(path.back()) && path.back() != ':')
    path += '\\';
  return path;
}

std::string program_directory(const char* program_path) {
  std::string program = module_path();
  if (program.empty() && program_path != nullptr)
    program = program_path;
  return directory_of(program);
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
  return utf8_of(full);
}

std::string environment_variable(const char* name) {
  // The wide form: a folder name the ANSI code page cannot hold is kept.
  const std::wstring wide = wide_path(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0)
    return "";
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  value.resize(length < size ? length : 0);
  return utf8_of(value);
}

int process_id() {
  return ::_getpid();
}

// A new file is the saver's, and its read-only mark was refused before.
bool keep_owner_and_mode(int /*fd*/, const FileStatus& /*old*/) {
  return true;
}

// The old file's hidden, system and archive marks stay with the name.
void after_replace(const std::string& target, const FileStatus* old) {
  if (old != nullptr && old->dos_attributes != 0)
    SetFileAttributesW(wide_path(target).c_str(), old->dos_attributes);
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 0; i < argc; ++i)
      arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    return arguments;
  }
  for (int i = 0; i < count; ++i)
    arguments.push_back(utf8_of(wide[i]));
  LocalFree(wide);
  return arguments;
}
