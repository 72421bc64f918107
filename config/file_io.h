// The POSIX calls the configuration file goes through, as replaceable function
// pointers, so tests can make any step of a save fail. On Windows the same
// calls are the C run-time's, with UTF-8 paths, and a rename that replaces the
// target and writes through.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "config/config.h"

struct FileIo {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* data, std::size_t count);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The calls in use; starts as the system's own.
FileIo& file_io();
// The system's own calls, for putting them back.
FileIo system_file_io();

// Writes bytes, then whatever the old target holds past them, to a new file
// (made with mode) beside target, flushes and closes it and renames it over
// target, so target is at every moment either the old file or the new;
// prepare, when given, runs on the new file before the write. False when a
// step fails: the new file is gone, errno says why.
bool replace_by_new_file(const std::string& target, const ConfigBytes& bytes, mode_t mode,
                         const std::function<bool(int fd)>& prepare = {});

#ifdef _WIN32
// The file's work on Windows (config/file_windows.cpp), in place of the POSIX
// functions of config/config.cpp. Paths are UTF-8.
enum class ReadOutcome { missing, unreadable, short_file, complete };
// Reads up to a record's worth into bytes; size says how many it read. With
// unreadable, errno says why.
ReadOutcome read_config_file(const std::string& path, ConfigBytes& bytes, std::size_t& size);
// No links to follow on Windows: the target is the path.
bool resolve_links(std::string path, std::string& target);
// The read-only attribute refuses the save as missing write permission does.
bool replace_file(const std::string& target, const ConfigBytes& bytes);
// The folder part of a Windows path, separator kept: "C:\QMN\" of
// "C:\QMN\QMNKEYS.EXE", "C:" of "C:QMNKEYS.EXE", "" of a bare name.
std::string windows_directory_of(std::string_view path);
// A UTF-8 path as the wide-character calls take it.
std::wstring wide_path(std::string_view utf8);
#endif
