// The command lines in the form GNU programs use, read from their rows.
#include "app/options.h"

#include <array>

namespace {

constexpr OptionRow help_row = {
    'h', "help", "", Action::help, nullptr, "print this help and exit",
};
constexpr OptionRow version_row = {
    'V', "version", "", Action::version, nullptr, "print the version and exit",
};

// A terminal sends characters, which the xkb layout maps back to keys; on
// the Windows console, which reports the keys themselves, the DOS layout
// makes the words, named by its DOS code.
#ifdef _WIN32
constexpr std::string_view qmnkeys_layout_help =
    "the DOS keyboard layout typed on, by its code (such as\n"
    "gr or fr), when it is not the one Windows reports";
constexpr std::string_view keyview_layout_help =
    "the DOS keyboard layout typed on, by its\n"
    "code (such as gr or fr), when it is not\n"
    "the one Windows reports";
#else
constexpr std::string_view qmnkeys_layout_help =
    "the keyboard layout typed on, such as de or fr(azerty),\n"
    "when it is not the one the system names (see the README)";
constexpr std::string_view keyview_layout_help =
    "the keyboard layout typed on, such as de or\n"
    "fr(azerty), when it is not the system's";
#endif

// --layout asks for no action: it goes with the dialogue (and is harmless with
// the others, which read no keys).
constexpr std::array qmnkeys_rows = {
    OptionRow{0, "list", "", Action::list, nullptr,
              "print the 26 commands with their keys, one a line:\n"
              "number, key code in hex, key name, command"},
    OptionRow{0, "import", "LIST", Action::import, &Options::list_file,
              "take the keys from LIST (a --list output; \"-\" reads\n"
              "standard input), check them as F1 does and save them;\n"
              "every other byte of the file stays as it is"},
    OptionRow{0, "layout", "LAYOUT[(VARIANT)]", Action::dialogue, &Options::layout,
              qmnkeys_layout_help},
    OptionRow{0, "emulator-config", "FILE|none", Action::dialogue, &Options::emulator_config,
              "DOSBox's configuration file, whose keyboard layout and\n"
              "mapper keys count (none: no file; default: the newest\n"
              "one DOSBox itself keeps)"},
    OptionRow{0, "no-raw-keys", "", Action::dialogue, &Options::no_raw_keys,
              "on a Linux virtual console, read its characters\n"
              "and not its key codes"},
    help_row,
    version_row,
};

constexpr std::array keyview_rows = {
    OptionRow{0, "layout", "LAYOUT[(VARIANT)]", Action::dialogue, &Options::layout,
              keyview_layout_help},
    OptionRow{0, "emulator-config", "FILE|none", Action::dialogue, &Options::emulator_config,
              "DOSBox's configuration file (none: no\n"
              "file; default: DOSBox's newest)"},
    help_row,
    version_row,
};

constexpr std::array editdemo_rows = {help_row, version_row};

Options failure(std::string what) {
  Options options;
  options.action = Action::error;
  options.error = std::move(what);
  return options;
}

// The option that name spells out or starts, alone among them.
const OptionRow* find_long_option(std::span<const OptionRow> rows, std::string_view name,
                                  bool& ambiguous) {
  const OptionRow* found = nullptr;
  ambiguous = false;
  for (const OptionRow& row : rows) {
    if (row.name == name) {
      return &row;
    }
    if (row.name.starts_with(name)) {
      ambiguous = found != nullptr;
      found = &row;
    }
  }
  return ambiguous ? nullptr : found;
}

const OptionRow* find_short_option(std::span<const OptionRow> rows, char letter) {
  for (const OptionRow& row : rows) {
    if (row.letter != 0 && row.letter == letter) {
      return &row;
    }
  }
  return nullptr;
}

// "LAYOUT" of "LAYOUT[(VARIANT)]": what a missing value is called.
std::string value_noun(const OptionRow& row) {
  return std::string(row.argument.substr(0, row.argument.find('[')));
}

// "--import LIST": the long form with its value.
std::string long_form(const OptionRow& row) {
  return "--" + std::string(row.name) +
         (row.argument.empty() ? "" : " " + std::string(row.argument));
}

// How --help names the option: "-h, --help", "--import LIST".
std::string names_of(const OptionRow& row) {
  return (row.letter != 0 ? std::string("-") + row.letter + ", " : "") + long_form(row);
}

// One entry of the option list: the names, then the help from help_column on,
// on a line of its own when the names leave no room.
std::string help_entry(const std::string& names, std::string_view help, std::size_t column) {
  const std::string indent(column, ' ');
  std::string entry = "  " + names;
  if (entry.size() + 2 <= column) {
    entry.append(column - entry.size(), ' ');
  } else {
    entry += "\n" + indent;
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = help.find('\n', start);
    entry += std::string(help.substr(start, end - start)) + "\n";
    if (end == std::string_view::npos) {
      return entry;
    }
    entry += indent;
    start = end + 1;
  }
}

// -h and -V, --help and --version: answered, whatever follows.
bool answered_at_once(const OptionRow& row) {
  return row.action == Action::help || row.action == Action::version;
}

// The command line read so far. Each step takes an argument (and the value
// after it, moving i on) and gives the error, or empty.
class Parse {
 public:
  Parse(const CommandLine& command_line, std::span<const char* const> args)
      : command_line_(command_line), args_(args) {}

  Options options;
  bool answered = false;  // help or version: the rest is not read

  std::string path(std::string_view arg) {
    if (command_line_.path.empty()) {
      return "unexpected argument '" + std::string(arg) + "'";
    }
    if (options.location) {
      return "a second path '" + std::string(arg) + "' (only one " +
             std::string(command_line_.path) + ")";
    }
    options.location = std::string(arg);
    return "";
  }

  // --name, --name=VALUE, --name VALUE, or the start of one name.
  std::string long_option(std::string_view arg, std::size_t& i) {
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    bool ambiguous = false;
    const OptionRow* row = find_long_option(command_line_.rows, body.substr(0, equals), ambiguous);
    if (row == nullptr) {
      return std::string(ambiguous ? "ambiguous" : "unknown") + " option '" + std::string(arg) +
             "'";
    }
    if (equals == std::string_view::npos) {
      return take(*row, "--" + std::string(row->name), i, std::nullopt);
    }
    return take(*row, "--" + std::string(row->name), i, body.substr(equals + 1));
  }

  // Letters, which may share one '-': -hV; a value follows its letter or
  // comes as the next argument.
  std::string short_options(std::string_view arg, std::size_t& i) {
    for (std::size_t at = 1; at < arg.size() && !answered; ++at) {
      const OptionRow* row = find_short_option(command_line_.rows, arg[at]);
      if (row == nullptr) {
        return "unknown option '-" + std::string(1, arg[at]) + "'";
      }
      const std::string spelled = std::string("-") + arg[at];
      if (!row->argument.empty()) {
        return take(*row, spelled, i,
                    at + 1 < arg.size() ? std::optional(arg.substr(at + 1)) : std::nullopt);
      }
      if (const std::string error = take(*row, spelled, i, std::nullopt); !error.empty()) {
        return error;
      }
    }
    return "";
  }

 private:
  // The option of row, spelled so, with the value given with it, else the
  // next argument when it takes one.
  std::string take(const OptionRow& row, const std::string& spelled, std::size_t& i,
                   std::optional<std::string_view> value) {
    if (row.argument.empty() && value) {
      return "option '" + spelled + "' takes no value";
    }
    if (answered_at_once(row)) {
      options.action = row.action;
      answered = true;
      return "";
    }
    if (row.action != Action::dialogue) {
      if (chose_ != nullptr && chose_->action != row.action) {
        // Named in the order of the rows, whichever came first.
        const bool first = chose_ < &row;
        return "--" + std::string((first ? *chose_ : row).name) + " and --" +
               std::string((first ? row : *chose_).name) + " cannot be used together";
      }
      options.action = row.action;
      chose_ = &row;
    }
    if (row.argument.empty()) {
      if (row.value != nullptr) {
        options.*row.value = "1";
      }
      return "";
    }
    if (!value && i + 1 < args_.size()) {
      value = args_[++i];
    }
    if (!value || value->empty()) {
      return "option '" + spelled + "' needs a " + value_noun(row);
    }
    options.*row.value = std::string(*value);
    return "";
  }

  const CommandLine& command_line_;
  std::span<const char* const> args_;
  const OptionRow* chose_ = nullptr;  // the row that chose the action
};

}  // namespace

const CommandLine& qmnkeys_command_line() {
  static constexpr CommandLine command_line{"qmnkeys", qmnkeys_rows, "FILE or DIR", 19, ""};
  return command_line;
}

const CommandLine& keyview_command_line() {
  static constexpr CommandLine command_line{
      "qmnkeys-keyview", keyview_rows, "", 30,
      "Shows what the terminal sends: each keystroke's name, scan code and character\n"
      "as the qmnkeys command list shows them, the shift state, the keyboard\n"
      "protocol in use and, in a terminal, the keyboard layout. Esc twice ends.\n"};
  return command_line;
}

const CommandLine& editdemo_command_line() {
  static constexpr CommandLine command_line{
      "qmnkeys-editdemo", editdemo_rows, "", 19,
      "Tries the toolkit's line editor: three fields (free text, digits only, upper\n"
      "case) and the lock-key indicators. Tab, Enter or Down goes to the next field,\n"
      "Shift-Tab or Up to the one before; Esc ends.\n"};
  return command_line;
}

Options parse_options(const CommandLine& command_line, std::span<const char* const> args) {
  Parse parse(command_line, args);
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size() && !parse.answered; ++i) {
    const std::string_view arg = args[i];
    std::string error;
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      error = parse.path(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      error = parse.long_option(arg, i);
    } else {
      error = parse.short_options(arg, i);
    }
    if (!error.empty()) {
      return failure(error);
    }
  }
  return parse.options;
}

Options parse_options(std::span<const char* const> args) {
  return parse_options(qmnkeys_command_line(), args);
}

std::string option_help(const CommandLine& command_line) {
  std::string help;
  for (const OptionRow& row : command_line.rows) {
    help += help_entry(names_of(row), row.help, command_line.help_column);
  }
  if (!command_line.path.empty()) {
    help += help_entry("--", "end of options: what follows is " + std::string(command_line.path),
                       command_line.help_column);
  }
  return help;
}

std::string option_synopsis(const CommandLine& command_line, bool with_actions) {
  std::string synopsis;
  for (const OptionRow& row : command_line.rows) {
    if (with_actions || row.action == Action::dialogue) {
      synopsis += " [" + long_form(row) + "]";
    }
  }
  return synopsis;
}

std::string version_line(std::string_view program) {
  // QMN_VERSION comes from the CMake project, the one place that names it.
  return std::string(program) + " " QMN_VERSION;
}

std::string usage_text() {
#ifdef _WIN32
  constexpr const char* where =
      "in the folder of\nqmnkeys.exe itself, whatever the current folder.";
#else
  constexpr const char* where =
      "in the directory of\nthe path it was started by (the current directory for a bare "
      "'qmnkeys').";
#endif
  return R"(Usage: qmnkeys [--layout LAYOUT[(VARIANT)]] [FILE | DIR]
       qmnkeys --list [FILE | DIR]
       qmnkeys --import LIST [FILE | DIR]
       qmnkeys --help | --version
Choose the keys of the Quillmarten file manager's 26 commands, in a full-screen
80 x 25 dialogue, and save them in its configuration file QMN.CFG.

FILE is the configuration file to edit (made at the save when it is not there
yet); DIR is the directory that holds QMN.CFG (a name differing only in case,
such as qmn.cfg, is found too). Without either, QMN.CFG )" +
         std::string(where) + "\n\n" + option_help(qmnkeys_command_line()) + R"(
Exit status: 0 done (saved or not), 1 a confirmed Ctrl-Break, 2 aborted with
Esc, 3 cannot start (bad arguments, no terminal), 4 --list or --import failed.
See the README or 'man qmnkeys' for more.
)";
}

std::optional<int> answer_tool_options(const CommandLine& command_line, const Options& options,
                                       std::ostream& out, std::ostream& err) {
  const std::string program(command_line.program);
  switch (options.action) {
    case Action::help:
      out << "Usage: " << program << option_synopsis(command_line, false) << '\n'
          << command_line.about << '\n'
          << option_help(command_line) << std::flush;
      return 0;
    case Action::version:
      out << version_line(program) << '\n' << std::flush;
      return 0;
    case Action::error:
      err << program << ": " << options.error << '\n'
          << "usage: " << program << option_synopsis(command_line, true) << '\n';
      return 2;
    case Action::dialogue:
    case Action::list:
    case Action::import:
      break;
  }
  return std::nullopt;
}
