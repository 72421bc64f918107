// The command lines of qmnkeys and its tools: each option one row, which the
// parser and --help both read.
// qmnkeys [--layout L] [--list | --import LIST] [FILE | DIR], -h, -V.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

enum class Action { dialogue, help, version, list, import, error };

struct Options {
  Action action = Action::dialogue;
  std::optional<std::string> location;  // FILE or DIR; none: beside the program
  std::string list_file;                // --import's LIST; "-" is standard input
  std::string layout;                   // --layout LAYOUT[(VARIANT)]; empty: not given
  std::string emulator_config;          // --emulator-config FILE or "none"; empty: look for it
  std::string no_raw_keys;              // --no-raw-keys: "1" when given
  std::string error;                    // with Action::error: what is wrong, one line
};

// One option: its names, its value, its text in --help and what it sets.
struct OptionRow {
  char letter;                  // the short form, -h; 0 for none
  std::string_view name;        // the long form without its dashes
  std::string_view argument;    // the value as --help names it; empty: takes none
  Action action;                // what it asks for; Action::dialogue: no action of its own
  std::string Options::*value;  // where the value goes, with an argument; a flag's "1"
  std::string_view help;        // its lines in --help, split by '\n'
};

// A program's options, and the FILE or DIR it may take besides.
struct CommandLine {
  std::string_view program;
  std::span<const OptionRow> rows;
  std::string_view path;    // "FILE or DIR"; empty: no path
  std::size_t help_column;  // where the help text of each option starts
  std::string_view about;   // a tool's --help between the usage line and the options
};

const CommandLine& qmnkeys_command_line();
const CommandLine& keyview_command_line();
const CommandLine& editdemo_command_line();

// GNU style: options and the path in any order, "--" ends the options, long
// options may be shortened while they stay unambiguous and take their value
// as "--import=LIST" or "--import LIST", a letter as "-kE" or "-k E". -h and
// -V (or --help and --version) end the parsing where they stand. args
// excludes the program's name.
Options parse_options(const CommandLine& command_line, std::span<const char* const> args);
// qmnkeys' own.
Options parse_options(std::span<const char* const> args);
// main's arguments without the program's name.
inline std::span<const char* const> arguments_of(int argc, char** argv) {
  return std::span<const char* const>(argv, static_cast<std::size_t>(argc))
      .subspan(argc > 0 ? 1 : 0);
}

// The options part of --help: one entry a row, then "--" for a program that
// takes a path.
std::string option_help(const CommandLine& command_line);
// "[--layout LAYOUT[(VARIANT)]] [--help] [--version]": every row, or the
// rows that ask for no action of their own.
std::string option_synopsis(const CommandLine& command_line, bool with_actions);

// The help screen of qmnkeys' command line, for standard output.
std::string usage_text();
// A tool's answer to --help, --version or a mistake on its command line,
// and the status to end with; none when the tool is to run.
std::optional<int> answer_tool_options(const CommandLine& command_line, const Options& options,
                                       std::ostream& out, std::ostream& err);
// "qmnkeys 2.0.0": the version as --version prints it, of qmnkeys or a tool.
std::string version_line(std::string_view program = "qmnkeys");
