// The settings of the DOS emulator the file manager runs under (DOSBox 0.74):
// which configuration file it reads, the DOS keyboard layout it loads, and
// the keys its mapper keeps. Text files only read, with bounds; a file that
// cannot be used is a warning and the next source, never a failure.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/emulator_keys.h"

inline constexpr std::size_t max_emulator_file_bytes = 1 << 20;
inline constexpr std::size_t max_emulator_line_bytes = 4096;

struct EmulatorSettings {
  std::string config_path;  // the configuration file read; empty: none
  std::string mapper_path;  // the mapper file read; empty: the default keys
  std::string dos_layout;   // a KEYB code qmnkeys has a table of; empty: none named
  std::vector<EmulatorKey> keys;
  std::vector<std::string> unmapped;  // bindings no PC keystroke stands for, as the file has them
  std::vector<std::string> warnings;  // one line each
};

// The configuration files the emulator itself looks for, newest version
// first: ~/.dosbox/dosbox-VERSION.conf, or on Windows
// %LOCALAPPDATA%\DOSBox\dosbox-VERSION.conf.
std::vector<std::string> emulator_config_candidates();

// option: --emulator-config's FILE, "none" for no file, empty to look in the
// emulator's own places.
EmulatorSettings read_emulator_settings(std::string_view option);

// read_emulator_settings, its warnings told on err ("program: ..."), and its
// keys the ones marked from now on.
EmulatorSettings use_emulator_settings(std::string_view option, std::ostream& err,
                                       std::string_view program);

// Which files were read, for a header line or keyview's top row:
// "DOSBox settings from PATH, keys from MAPPER" (or "default keys"); empty
// when no configuration was read.
std::string emulator_header(const EmulatorSettings& settings);

// The parts, for tests: a configuration's text (its folder for a relative
// mapperfile=) and a mapper file's text.
struct EmulatorConfig {
  std::string mapper_file;  // as written; empty: none named
  std::string layout;       // keyboardlayout=, or the last keyb of [autoexec]; lower case
  bool readable = true;     // false: not a configuration at all
};
EmulatorConfig parse_emulator_config(std::string_view text);
// Fills keys and unmapped; false when the text is not a mapper file.
bool parse_mapper_file(std::string_view text, std::vector<EmulatorKey>& keys,
                       std::vector<std::string>& unmapped);
// "versions" ordered as numbers: dosbox-0.74-10.conf after dosbox-0.74-3.conf.
bool newer_version(std::string_view a, std::string_view b);
