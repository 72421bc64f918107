// QMN.CFG beside the program: the record's byte layout, the load with its
// check and factory fallback, and a save that replaces the file only by a
// complete new one.
#include "config/config.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "config/file_io.h"
#include "ui/console/host.h"
#include "ui/console/pc_console.h"
#include "ui/console/printable.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

ConfigRecord config_record{};

namespace {

constexpr std::string_view config_name = "QMN.CFG";
// Read-only, hidden, system and archive: any file, but no directory or label.
constexpr std::uint16_t any_file_mask = 0x27;

template <std::size_t N>
constexpr std::array<std::uint8_t, N> text_bytes(const char (&text)[N]) {
  std::array<std::uint8_t, N> bytes{};  // the literal's NUL comes along
  for (std::size_t i = 0; i < N; ++i) {
    bytes[i] = static_cast<std::uint8_t>(text[i]);
  }
  return bytes;
}

constexpr auto signature_bytes = text_bytes("Quillmarten Config File ");
constexpr std::array<std::uint8_t, 4> trailer_bytes = {0xB0, 0xB0, 0xB0, 0x00};
static_assert(signature_bytes.size() == sizeof(ConfigRecord::signature));

// ---- Byte layout. Every field in file order, for both directions.

template <class Record, class Visit>
void for_each_field(Record& record, Visit&& visit) {
  visit(record.signature);
  visit(record.option_letters);
  visit(record.keyboard_type);
  visit(record.option_text);
  visit(record.snow_setting);
  visit(record.attribute_words);
  visit(record.key_codes);
  visit(record.tail_words);
  visit(record.trailer);
  visit(record.spare_byte);
}

struct FieldWriter {
  std::uint8_t* at;
  void operator()(std::uint8_t byte) { *at++ = byte; }
  void operator()(Le16 word) {
    (*this)(word.low);
    (*this)(word.high);
  }
  template <class T, std::size_t N>
  void operator()(const std::array<T, N>& items) {
    for (const T& item : items) {
      (*this)(item);
    }
  }
};

struct FieldReader {
  const std::uint8_t* at;
  void operator()(std::uint8_t& byte) { byte = *at++; }
  void operator()(Le16& word) {
    (*this)(word.low);
    (*this)(word.high);
  }
  template <class T, std::size_t N>
  void operator()(std::array<T, N>& items) {
    for (T& item : items) {
      (*this)(item);
    }
  }
};

// ---- Factory settings: bytes 25-36 and 47-134, nothing else.

bool colour_text_mode(std::uint8_t mode) {
  return mode == 1 || mode == 3;
}

void apply_factory_settings(ConfigRecord& record, std::span<const KeyCode, command_count> keys,
                            std::uint8_t video_mode) {
  // Offsets 57 and 59 differ between colour and black-and-white modes.
  const std::uint16_t attribute_57 = colour_text_mode(video_mode) ? 0x71 : 0x70;
  const std::uint16_t attribute_59 = colour_text_mode(video_mode) ? 0x7E : 0x79;
  record.option_letters = {'B', 'N', 'B', 'N', 'O', 'Y'};
  record.keyboard_type = 'N';
  constexpr auto list = text_bytes("LIST");
  std::copy(list.begin(), list.end(), record.option_text.begin());
  record.snow_setting.set(0);
  // clang-format off
  const std::array<std::uint16_t, 14> attributes = {
      0x1D, 0x13, 0x17, 0x1E, attribute_57, attribute_59, 0x57,  // offsets 49-61
      0x5E, 0x5F, 0x70, 0x40, 0x4E,         0x4F,         0x01,  // offsets 63-75
  };
  // clang-format on
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    record.attribute_words[i].set(attributes[i]);
  }
  for (std::size_t i = 0; i < command_count; ++i) {
    record.key_codes[i].set(keys[i]);
  }
  const std::array<std::uint16_t, 3> tail = {1, 1, 3};
  for (std::size_t i = 0; i < tail.size(); ++i) {
    record.tail_words[i].set(tail[i]);
  }
}

bool recognised(const ConfigRecord& record) {
  return record.signature == signature_bytes && record.trailer == trailer_bytes;
}

// ---- Paths.

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// What a look at path says of a configuration file there, as ConfigLocation
// keeps it.
int found_at(const char* path) {
  FileStatus status;
  if (file_io().status(path, true, status) != 0) {
    return errno;
  }
  return status.kind == FileKind::regular     ? 0
         : status.kind == FileKind::directory ? EISDIR
                                              : EINVAL;
}

// The name a file made under a case-blind system may have: the first, in
// byte order, of the regular files whose name differs only in case.
std::string case_variant(const std::string& directory) {
  std::vector<std::string> names;
  if (file_io().list_directory(directory, names) != 0) {
    return {};
  }
  std::erase_if(
      names, [](const std::string& name) { return !same_name_ignoring_case(name, config_name); });
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (found_at((directory + name).c_str()) == 0) {
      return name;
    }
  }
  return {};
}

// QMN.CFG in directory (ready for a name): the regular file of that name, or
// one whose name differs only in case; a directory or a device of the name
// hides no real file. With none of them, QMN.CFG, which a save makes.
ConfigLocation in_directory(const std::string& directory) {
  ConfigLocation location{directory + std::string(config_name)};
  location.found = found_at(location.path.c_str());
  if (location.found != 0) {
    const std::string variant = case_variant(directory);
    if (!variant.empty()) {
      location = ConfigLocation{directory + variant, 0};
    }
  }
  return location;
}

// Follows symbolic links to the file they name, which need not exist yet;
// old is what is there, when anything is. False when a link cannot be read.
bool resolve_links(std::string path, std::string& target, std::optional<FileStatus>& old) {
  FileIo& io = file_io();
  for (int hop = 0; hop < 40; ++hop) {
    FileStatus status;
    if (io.status(path.c_str(), false, status) != 0) {
      if (errno != ENOENT) {
        return false;
      }
      target = path;
      old.reset();
      return true;
    }
    if (status.kind != FileKind::link) {
      target = path;
      old = status;
      return true;
    }
    std::string link;
    if (io.read_link(path.c_str(), link) != 0) {
      return false;
    }
    path = link.starts_with('/') ? link : directory_of(path) + link;
  }
  errno = ELOOP;
  return false;
}

// ---- Load.

enum class ReadOutcome { missing, unreadable, short_file, complete };

// Reads up to a record's worth into bytes; size says how many it read. Only a
// regular file is read: the open does not wait on a FIFO or a device that
// slipped in after the look. With unreadable, errno says why.
ReadOutcome read_config_file(const std::string& path, ConfigBytes& bytes, std::size_t& size) {
  FileIo& io = file_io();
  size = 0;
  const int fd = io.open(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::unreadable;
  }
  FileStatus status;
  if (io.open_status(fd, status) != 0 || status.kind != FileKind::regular) {
    io.close(fd);
    return ReadOutcome::missing;
  }
  while (size < bytes.size()) {
    const ssize_t n = io.read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int error = errno;
      io.close(fd);
      errno = error;
      return ReadOutcome::unreadable;
    }
    if (n == 0) {
      break;
    }
    size += static_cast<std::size_t>(n);
  }
  io.close(fd);
  return size == bytes.size() ? ReadOutcome::complete : ReadOutcome::short_file;
}

void warn_invalid_file() {
  PcConsole& pc = console();
  pc.goto_xy(1, 6);
  pc.write_stdout("\aInvalid configuration file found...\n");
  pc.write_stdout("...Defaults are now set...Press any key to continue...");
  KeyCode key = 0;
  std::uint16_t raw_scan = 0;
  while (get_key(&key, &raw_scan, 'N') == 0) {
  }
}

// ---- Save.

// ---- Save.

// Replaces target, where old describes what is there, by a complete new file
// that keeps the old one's owner and mode.
bool replace_file(const std::string& target, const std::optional<FileStatus>& old,
                  const ConfigBytes& bytes) {
  if (old) {
    if (old->kind != FileKind::regular) {
      errno = old->kind == FileKind::directory ? EISDIR : EINVAL;
      return false;
    }
    // A file without write permission stays as it is, even for a user who
    // could override its mode.
    if (old->read_only) {
      errno = EACCES;
      return false;
    }
    if (file_io().may_write(target.c_str()) != 0) {
      return false;
    }
  }
  const auto keep_old = [&](int fd) { return !old || keep_owner_and_mode(fd, *old); };
  if (!replace_by_new_file(target, bytes, old ? old->mode : 0666, keep_old)) {
    return false;
  }
  after_replace(target, old ? &*old : nullptr);
  return true;
}

}  // namespace

ConfigBytes encode_config(const ConfigRecord& record) {
  ConfigBytes bytes{};
  for_each_field(record, FieldWriter{bytes.data()});
  return bytes;
}

ConfigRecord decode_config(const ConfigBytes& bytes) {
  ConfigRecord record{};
  for_each_field(record, FieldReader{bytes.data()});
  return record;
}

int file_exists(const char* path, std::uint16_t attribute_mask, int exact) {
  std::uint8_t attribute = 0;
  if (!console().find_first(path, attribute_mask, attribute)) {
    return 0;
  }
  return exact == 0 || attribute == attribute_mask ? 1 : 0;
}

ConfigDecision decide_config(std::span<const std::uint8_t> file, const ConfigRecord& before,
                             std::span<const KeyCode, command_count> factory_keys,
                             std::uint8_t video_mode) {
  // Bytes of a short file go over the record, under the factory settings.
  ConfigBytes bytes = encode_config(before);
  std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
  ConfigDecision decision{ConfigVerdict::short_or_none, decode_config(bytes)};
  if (file.size() >= config_record_size) {
    decision.verdict =
        recognised(decision.record) ? ConfigVerdict::taken : ConfigVerdict::not_recognised;
  }
  if (decision.verdict != ConfigVerdict::taken) {
    apply_factory_settings(decision.record, factory_keys, video_mode);
  }
  return decision;
}

ConfigLocation locate_config(const char* program_path) {
  return in_directory(program_directory(program_path));
}

ConfigLocation locate_config(const char* program_path, const char* named, std::string& error) {
  if (named == nullptr) {
    return locate_config(program_path);
  }
  const std::string path = named;
  const int found = found_at(path.c_str());
  if (found == EISDIR) {
    return in_directory(as_directory(path));
  }
  if (found == EINVAL) {
    error = path + ": not a regular file or a directory";
  } else if (found != 0 && found != ENOENT) {
    error = path + ": " + std::strerror(found);
  }
  if (found != ENOENT) {
    return ConfigLocation{path, found};
  }
  // A link whose file is not there yet: the save makes it, as beside the program.
  FileStatus link;
  if (file_io().status(path.c_str(), false, link) == 0) {
    return ConfigLocation{path};
  }
  const std::string directory = directory_of(path);
  const std::string_view name = std::string_view(path).substr(directory.size());
  if (name.empty() || found_at(directory.empty() ? "." : directory.c_str()) != EISDIR) {
    error = path + ": no such file, and no directory " +
            (directory.empty() ? std::string(".") : directory) + " to make it in";
    return ConfigLocation{path};
  }
  // QMN.CFG named in the wrong case finds the file as the look-up in a
  // directory would.
  if (same_name_ignoring_case(name, config_name)) {
    return in_directory(directory);
  }
  return ConfigLocation{path};
}

void load_config(ConfigRecord& record, ConfigLocation& location, char* keyboard_type,
                 std::span<KeyCode, command_count> keys,
                 std::span<const KeyCode, command_count> factory_keys) {
  ConfigBytes file{};
  std::size_t size = 0;
  location.exists = file_exists(location.path.c_str(), any_file_mask, 0) != 0;
  location.read_error = 0;
  if (location.exists) {
    switch (read_config_file(location.path, file, size)) {
      case ReadOutcome::missing:
        location.exists = false;
        break;
      case ReadOutcome::unreadable:
        location.read_error = errno;
        size = 0;
        break;
      case ReadOutcome::short_file:
      case ReadOutcome::complete:
        break;
    }
  }
  const ConfigDecision decision =
      decide_config(std::span(file).first(size), record, factory_keys, console().video_mode());
  if (decision.verdict == ConfigVerdict::not_recognised) {
    warn_invalid_file();
  }
  record = decision.record;
  for (std::size_t i = 0; i < command_count; ++i) {
    keys[i] = record.key_codes[i].get();
  }
  if (keyboard_type != nullptr) {
    *keyboard_type = static_cast<char>(record.keyboard_type);
  }
  video_state.snow_check = record.snow_setting.get();
}

bool save_config(ConfigRecord& record, ConfigLocation& location, char keyboard_type,
                 std::span<const KeyCode, command_count> keys) {
  for (std::size_t i = 0; i < command_count; ++i) {
    record.key_codes[i].set(keys[i]);
  }
  record.keyboard_type = static_cast<std::uint8_t>(keyboard_type);
  record.signature = signature_bytes;
  record.trailer = trailer_bytes;
  // The record holds factory settings in place of a file it could not read:
  // writing it would lose that file's own. Once the file is gone there is
  // nothing left to lose.
  if (location.read_error != 0 && file_exists(location.path.c_str(), any_file_mask, 0) != 0) {
    errno = location.read_error;
    return false;
  }
  std::string target;
  std::optional<FileStatus> old;
  if (!resolve_links(location.path, target, old) ||
      !replace_file(target, old, encode_config(record))) {
    return false;
  }
  location.found = 0;
  location.exists = true;
  location.read_error = 0;
  return true;
}

ConfigFile read_config(ConfigRecord& record, ConfigLocation& location) {
  location.exists = false;
  location.read_error = 0;
  ConfigBytes bytes{};
  std::size_t size = 0;
  // Only a regular file is one; a directory or a device in its place says so.
  // The look that located the file tells; the read checks again.
  if (location.found == ENOENT) {
    return ConfigFile::missing;
  }
  if (location.found != 0) {
    location.read_error = location.found;
    return ConfigFile::unreadable;
  }
  switch (read_config_file(location.path, bytes, size)) {
    case ReadOutcome::missing:
      return ConfigFile::missing;
    case ReadOutcome::unreadable:
      location.exists = true;
      location.read_error = errno;
      return ConfigFile::unreadable;
    case ReadOutcome::short_file:
      location.exists = true;
      return ConfigFile::not_recognised;
    case ReadOutcome::complete:
      location.exists = true;
      break;
  }
  const ConfigRecord read = decode_config(bytes);
  if (!recognised(read)) {
    return ConfigFile::not_recognised;
  }
  record = read;
  return ConfigFile::recognised;
}

void factory_config(ConfigRecord& record, std::span<const KeyCode, command_count> keys,
                    std::uint8_t video_mode) {
  apply_factory_settings(record, keys, video_mode);
  record.signature = signature_bytes;
  record.trailer = trailer_bytes;
}

std::string_view file_name(std::string_view path) {
  return path.substr(directory_of(path).size());
}

std::string file_outcome(const ConfigLocation& location, bool saved) {
  // Whole: the user must see which file it was.
  const std::string shown = printable(full_path(location.path), std::string::npos);
  if (saved) {
    return "keys saved in " + shown;
  }
  return "keys not saved; " + shown + (location.exists ? " left unchanged" : " not made");
}
