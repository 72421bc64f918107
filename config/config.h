// QMN.CFG: the file manager's 140-byte configuration record, read at start and
// written back on request.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ui/console/key_code.h"

inline constexpr std::size_t command_count = 26;
using KeyAssignments = std::array<KeyCode, command_count>;

// The file, byte for byte. Packed; 16-bit values little-endian, so a KeyCode is
// stored character byte first.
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
struct ConfigRecord {
  std::array<std::uint8_t, 140> bytes;
};

extern ConfigRecord config_record;

// 1 when a find-first of path with the DOS attribute mask finds an entry (and,
// with exact, its attribute equals the mask).
int file_exists(const char* path, std::uint16_t attribute_mask, int exact);

// The configuration file's path: beside the program as invoked.
std::string config_path(const char* program_path);

// Fills record from the file, or with factory settings (after a warning and a
// key wait when the file is not recognised); copies its keys into keys, its
// keyboard type into keyboard_type and its snow setting into video_state.
void load_config(ConfigRecord& record, const char* program_path, char* keyboard_type,
                 std::span<KeyCode, command_count> keys,
                 std::span<const KeyCode, command_count> factory_keys);
// Copies keys and keyboard type into record and writes it; the old file is
// replaced only by a complete new one. Returns false when nothing was saved
// (why is in errno).
bool save_config(ConfigRecord& record, const char* program_path, char keyboard_type,
                 std::span<const KeyCode, command_count> keys);
