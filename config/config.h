// QMN.CFG: the file manager's 140-byte configuration record, read at start and
// written back on request.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ui/console/key_code.h"

inline constexpr std::size_t command_count = 26;
using KeyAssignments = std::array<KeyCode, command_count>;

// A 16-bit value as the file stores it: low byte first, whatever the host.
struct Le16 {
  std::uint8_t low, high;
  constexpr std::uint16_t get() const { return static_cast<std::uint16_t>(high << 8 | low); }
  constexpr void set(std::uint16_t value) {
    low = static_cast<std::uint8_t>(value & 0xFF);
    high = static_cast<std::uint8_t>(value >> 8);
  }
};

// The file, byte for byte: every member is made of bytes, so the struct has no
// padding and its layout is the file's (checked below).
//
//   offset size field
//     0    25  signature        "Quillmarten Config File " and a NUL
//    25     6  option_letters
//    31     1  keyboard_type    'N' or 'E'
//    32    15  option_text
//    47     2  snow_setting
//    49    28  attribute_words  14 x 16-bit
//    77    52  key_codes        26 x KeyCode, in command order
//   129     6  tail_words       3 x 16-bit
//   135     4  trailer          B0h B0h B0h NUL
//   139     1  spare_byte
//
// A KeyCode 0x1E41 (A) lies as 41h 1Eh: character byte first.
struct ConfigRecord {
  std::array<std::uint8_t, 25> signature;
  std::array<std::uint8_t, 6> option_letters;
  std::uint8_t keyboard_type;
  std::array<std::uint8_t, 15> option_text;
  Le16 snow_setting;
  std::array<Le16, 14> attribute_words;
  std::array<Le16, command_count> key_codes;
  std::array<Le16, 3> tail_words;
  std::array<std::uint8_t, 4> trailer;
  std::uint8_t spare_byte;
};

inline constexpr std::size_t config_record_size = 140;
static_assert(sizeof(ConfigRecord) == config_record_size);
static_assert(offsetof(ConfigRecord, signature) == 0);
static_assert(offsetof(ConfigRecord, option_letters) == 25);
static_assert(offsetof(ConfigRecord, keyboard_type) == 31);
static_assert(offsetof(ConfigRecord, option_text) == 32);
static_assert(offsetof(ConfigRecord, snow_setting) == 47);
static_assert(offsetof(ConfigRecord, attribute_words) == 49);
static_assert(offsetof(ConfigRecord, key_codes) == 77);
static_assert(offsetof(ConfigRecord, tail_words) == 129);
static_assert(offsetof(ConfigRecord, trailer) == 135);
static_assert(offsetof(ConfigRecord, spare_byte) == 139);

using ConfigBytes = std::array<std::uint8_t, config_record_size>;
// The record as it lies in the file, and back; field by field.
ConfigBytes encode_config(const ConfigRecord& record);
ConfigRecord decode_config(const ConfigBytes& bytes);

extern ConfigRecord config_record;

// 1 when a find-first of path with the DOS attribute mask finds an entry (and,
// with exact, its attribute equals the mask).
int file_exists(const char* path, std::uint16_t attribute_mask, int exact);

// What a load makes of the file's bytes (none when there is no file; past a
// record's worth they do not count), over the record as it was: pure, so that
// it can be tested and fuzzed in memory. video_mode picks the factory colours.
enum class ConfigVerdict {
  taken,           // a whole record with signature and trailer: taken as it is
  short_or_none,   // less than a record: factory settings, silently
  not_recognised,  // a whole record without them: the user is warned
};
struct ConfigDecision {
  ConfigVerdict verdict;
  // Taken: the file's record. Otherwise its bytes over the old record, under
  // the factory settings.
  ConfigRecord record;
};
ConfigDecision decide_config(std::span<const std::uint8_t> file, const ConfigRecord& before,
                             std::span<const KeyCode, command_count> factory_keys,
                             std::uint8_t video_mode);

// The configuration file, found once: the load, the list, the import, the save
// and every message use this one value, so that none of them can come upon
// another file.
struct ConfigLocation {
  std::string path;
  // What the look-up found at path: 0 for a regular file; else ENOENT, EISDIR
  // or EINVAL (a device) or why it could not look.
  int found = ENOENT;
  bool exists = false;  // the load found a file there, or a save made one
  // Why the load could not read the bytes of the file that is there (an errno
  // value), or 0. A save must not replace bytes it never saw.
  int read_error = 0;
};
// QMN.CFG beside the program (of its own module, on Windows; the current
// directory when program_path holds no directory). Where no regular file
// QMN.CFG is in the directory but one whose name differs only in case is,
// that file.
ConfigLocation locate_config(const char* program_path);
// With named, the file the command line named instead: a directory that holds
// QMN.CFG, or a file, which need not exist yet when its directory does. error
// says why it cannot be used, else is left empty.
ConfigLocation locate_config(const char* program_path, const char* named, std::string& error);

// Fills record from the file, or with factory settings (after a warning and a
// key wait when the file is not recognised); copies its keys into keys, its
// keyboard type into keyboard_type and its snow setting into video_state.
void load_config(ConfigRecord& record, ConfigLocation& location, char* keyboard_type,
                 std::span<KeyCode, command_count> keys,
                 std::span<const KeyCode, command_count> factory_keys);
// Copies keys and keyboard type into record and writes it; the old file is
// replaced only by a complete new one, which keeps the old file's bytes past
// the record. Returns false when nothing was saved (why is in errno).
bool save_config(ConfigRecord& record, ConfigLocation& location, char keyboard_type,
                 std::span<const KeyCode, command_count> keys);

// What read_config found at the location.
enum class ConfigFile { missing, unreadable, not_recognised, recognised };
// Reads the file as load_config does, but says nothing on the screen and waits
// for no key: record is filled only when the file is recognised; with
// unreadable, why is in the location's read_error. Whether a file is there is
// what locating it found (the read checks again): no second look.
ConfigFile read_config(ConfigRecord& record, ConfigLocation& location);
// The factory settings that load_config falls back to, for a text mode.
void factory_config(ConfigRecord& record, std::span<const KeyCode, command_count> keys,
                    std::uint8_t video_mode);

// The last part of a path: the file's own name.
std::string_view file_name(std::string_view path);
// What became of the file, for the line said after the dialogue and after
// --import: "keys saved in /home/me/dos/QMN.CFG". The path in full, with
// control characters escaped so that none reaches the terminal.
std::string file_outcome(const ConfigLocation& location, bool saved);
