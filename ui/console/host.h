// What the program asks of the host besides the console: its arguments, its
// own folder, and the file system that the DOS file services and the
// configuration file use. One table of file calls, which tests may replace
// to make any step fail; a POSIX and a Windows (wide-character)
// implementation behind it. Paths are UTF-8, failures errno values.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class FileKind { regular, directory, link, other };

struct FileStatus {
  FileKind kind = FileKind::other;
  // No write permission at all (POSIX mode bits), or the read-only attribute:
  // the owner saying no, whoever asks.
  bool read_only = false;
  // The DOS attribute byte the host keeps for the file (hidden, system,
  // archive); archive alone where the host keeps none.
  std::uint8_t dos_attributes = 0;
  // Permission bits, owner and group: what a replacement file takes over.
  unsigned mode = 0;
  unsigned owner = 0, group = 0;
};

// open takes O_RDONLY, or O_WRONLY | O_CREAT | O_EXCL for a new file; what the
// host adds to every open (binary, not inherited, no controlling terminal, no
// wait on a FIFO) comes with the call.
struct FileIo {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* data, std::size_t count);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  // Over an existing target in one step.
  int (*rename)(const char* from, const char* to);
  int (*remove)(const char* path);
  // 0 or -1; follow_links false reports a link itself.
  int (*status)(const char* path, bool follow_links, FileStatus& status);
  // Of an open file: only a file on a disk is regular.
  int (*open_status)(int fd, FileStatus& status);
  int (*read_link)(const char* path, std::string& target);
  // The names in a directory ("" is the current one), . and .. left out.
  int (*list_directory)(const std::string& directory, std::vector<std::string>& names);
  // 0 when this process may write the file, as the system decides it.
  int (*may_write)(const char* path);
};

// The calls in use; starts as the system's own.
FileIo& file_io();
// The system's own calls, for putting them back.
FileIo system_file_io();

// The directory part of a path, its separator kept ("" for a bare name); on
// Windows also "C:" of "C:QMNKEYS.EXE".
std::string directory_of(std::string_view path);
// A directory's path ready for a name to be appended.
std::string as_directory(std::string path);
// The folder of the program itself: of the path it was started by on POSIX,
// of its own module on Windows (the command line's first word may be a bare
// name found on the PATH, or anything the starting program chose).
std::string program_directory(const char* program_path);
// The path as it reads from anywhere: a relative one joined to the current
// directory.
std::string full_path(const std::string& path);
int process_id();
// A variable of the environment, in UTF-8; empty when it is not set.
std::string environment_variable(const char* name);
// Gives a new file (open as fd) what the old one it replaces had: owner where
// the system lets us, and permission bits, which the umask would have trimmed.
bool keep_owner_and_mode(int fd, const FileStatus& old);
// After a new file has been renamed over target: makes the rename last, and
// gives back what belongs to the name rather than the contents.
void after_replace(const std::string& target, const FileStatus* old);

// The program's arguments in UTF-8, whatever the host handed main(): on
// Windows they are read again as the UTF-16 the system keeps, since the ANSI
// code page cannot carry every folder name.
std::vector<std::string> program_arguments(int argc, char** argv);

#ifdef _WIN32
std::wstring wide_path(std::string_view utf8);
std::string utf8_of(std::wstring_view wide);
#endif
