// The system's own calls behind the configuration file's replaceable ones.
#include "config/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

int system_open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}

}  // namespace

FileIo system_file_io() {
  return FileIo{system_open, ::write, ::fsync, ::close, ::rename};
}

FileIo& file_io() {
  static FileIo active = system_file_io();
  return active;
}
