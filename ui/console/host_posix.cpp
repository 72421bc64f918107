// The host on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ui/console/host.h"

namespace {

int system_open(const char* path, int flags, mode_t mode) {
  // A FIFO or a device that slipped in after a look must not stop a read.
  const int nonblock = (flags & O_ACCMODE) == O_RDONLY ? O_NONBLOCK : 0;
  return ::open(path, flags | nonblock | O_NOCTTY | O_CLOEXEC, mode);
}

int system_remove(const char* path) {
  return ::unlink(path);
}

FileStatus status_of(const struct stat& info) {
  FileStatus status;
  status.kind = S_ISREG(info.st_mode)   ? FileKind::regular
                : S_ISDIR(info.st_mode) ? FileKind::directory
                : S_ISLNK(info.st_mode) ? FileKind::link
                                        : FileKind::other;
  status.read_only = (info.st_mode & 0222) == 0;
  status.dos_attributes = 0x20;
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  return status;
}

int system_status(const char* path, bool follow_links, FileStatus& status) {
  struct stat info {};
  if ((follow_links ? ::stat(path, &info) : ::lstat(path, &info)) != 0) {
    return -1;
  }
  status = status_of(info);
  return 0;
}

int system_open_status(int fd, FileStatus& status) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return -1;
  }
  status = status_of(info);
  return 0;
}

int system_read_link(const char* path, std::string& target) {
  std::string link(256, '\0');
  ssize_t length;
  while ((length = ::readlink(path, link.data(), link.size())) ==
         static_cast<ssize_t>(link.size())) {
    link.resize(link.size() * 2);
  }
  if (length < 0) {
    return -1;
  }
  link.resize(static_cast<std::size_t>(length));
  target = std::move(link);
  return 0;
}

int system_list_directory(const std::string& directory, std::vector<std::string>& names) {
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) {
    return -1;
  }
  names.clear();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      names.emplace_back(name);
    }
  }
  ::closedir(listing);
  return 0;
}

int system_may_write(const char* path) {
#ifdef __EMSCRIPTEN__
  // The browser's file system has one user, whose ids are the effective ones;
  // it takes no flags.
  return ::access(path, W_OK);
#else
  return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS);
#endif
}

}  // namespace

FileIo system_file_io() {
  return FileIo{system_open,
                ::read,
                ::write,
                ::fsync,
                ::close,
                ::rename,
                system_remove,
                system_status,
                system_open_status,
                system_read_link,
                system_list_directory,
                system_may_write};
}

FileIo& file_io() {
  static FileIo active = system_file_io();
  return active;
}

std::string directory_of(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string as_directory(std::string path) {
  if (!path.empty() && !path.ends_with('/')) {
    path += '/';
  }
  return path;
}

std::string program_directory(const char* program_path) {
  return directory_of(program_path != nullptr ? program_path : "");
}

std::string full_path(const std::string& path) {
  if (path.starts_with('/')) {
    return path;
  }
  std::string_view relative = path;
  while (relative.starts_with("./")) {
    relative.remove_prefix(2);
  }
  std::string here(256, '\0');
  while (::getcwd(here.data(), here.size()) == nullptr) {
    if (errno != ERANGE) {
      return path;  // the relative path is all there is to say
    }
    here.resize(here.size() * 2);
  }
  here.resize(std::strlen(here.c_str()));
  return here + (here.ends_with('/') ? "" : "/") + std::string(relative);
}

std::string environment_variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int process_id() {
  return static_cast<int>(::getpid());
}

bool keep_owner_and_mode(int fd, const FileStatus& old) {
  if (::fchown(fd, old.owner, old.group) != 0) {
    // Not ours to give away: the file stays the saver's.
  }
  return ::fchmod(fd, old.mode) == 0;
}

void after_replace(const std::string& target, const FileStatus* /*old*/) {
  const std::string directory = directory_of(target);
  const int fd =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename is done and the file whole: a failed sync leaves only its
  // lasting over a crash in doubt, which nothing here could mend.
  if (fd >= 0) {
    (void)::fsync(fd);
    ::close(fd);
  }
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  }
  return arguments;
}
