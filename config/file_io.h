// The POSIX calls the configuration file goes through, as replaceable function
// pointers, so tests can make any step of a save fail.
#pragma once

#include <sys/types.h>

#include <cstddef>

struct FileIo {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
};

// The calls in use; starts as the system's own.
FileIo& file_io();
// The system's own calls, for putting them back.
FileIo system_file_io();
