// The command line: qmnkeys [--layout L] [--list | --import LIST] [FILE | DIR], -h, -V.
#pragma once

#include <optional>
#include <span>
#include <string>

enum class Action { dialogue, help, version, list, import, error };

struct Options {
  Action action = Action::dialogue;
  std::optional<std::string> location;  // FILE or DIR; none: beside the program
  std::string list_file;                // --import's LIST; "-" is standard input
  std::string layout;                   // --layout LAYOUT[(VARIANT)]; empty: not given
  std::string error;                    // with Action::error: what is wrong, one line
};

// GNU style: options and the path in any order, "--" ends the options, long
// options may be shortened while they stay unambiguous and take their value
// as "--import=LIST" or "--import LIST". -h and -V (or --help and --version)
// end the parsing where they stand. args excludes the program's name.
Options parse_options(std::span<const char* const> args);

// The help screen of the command line, for standard output.
std::string usage_text();
// "qmnkeys 2.0.0": the version as --version prints it.
std::string version_line();
