// The command line in the form GNU programs use.
#include "app/options.h"

#include <array>
#include <string_view>

namespace {

struct LongOption {
  std::string_view name;
  Action action;
  bool takes_value;
};
// --layout chooses no action: it goes with the dialogue (and is harmless with
// the others, which read no keys).
constexpr std::array<LongOption, 5> long_options = {{
    {"help", Action::help, false},
    {"version", Action::version, false},
    {"list", Action::list, false},
    {"import", Action::import, true},
    {"layout", Action::dialogue, true},
}};

Options failure(std::string what) {
  Options options;
  options.action = Action::error;
  options.error = std::move(what);
  return options;
}

// The option that name spells out or starts, alone among them.
const LongOption* find_long_option(std::string_view name, bool& ambiguous) {
  const LongOption* found = nullptr;
  ambiguous = false;
  for (const LongOption& option : long_options) {
    if (option.name == name) {
      return &option;
    }
    if (option.name.starts_with(name)) {
      ambiguous = found != nullptr;
      found = &option;
    }
  }
  return ambiguous ? nullptr : found;
}

}  // namespace

Options parse_options(std::span<const char* const> args) {
  Options options;
  bool options_ended = false;
  const auto take_path = [&](std::string_view path) {
    if (options.location) {
      return false;
    }
    options.location = std::string(path);
    return true;
  };
  const auto choose = [&](Action action) {
    if (options.action != Action::dialogue && options.action != action) {
      return false;
    }
    options.action = action;
    return true;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      if (!take_path(arg)) {
        return failure("a second path '" + std::string(arg) + "' (only one FILE or DIR)");
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::string_view body = arg.substr(2);
      const std::size_t equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      bool ambiguous = false;
      const LongOption* option = find_long_option(name, ambiguous);
      if (option == nullptr) {
        return failure(std::string(ambiguous ? "ambiguous" : "unknown") + " option '" +
                       std::string(arg) + "'");
      }
      const std::string full = "--" + std::string(option->name);
      if (!option->takes_value && equals != std::string_view::npos) {
        return failure("option '" + full + "' takes no value");
      }
      if (option->action == Action::help || option->action == Action::version) {
        options.action = option->action;
        return options;
      }
      const bool layout = option->name == "layout";
      if (!layout && !choose(option->action)) {
        return failure("--list and --import cannot be used together");
      }
      if (option->takes_value) {
        std::string& value = layout ? options.layout : options.list_file;
        if (equals != std::string_view::npos) {
          value = std::string(body.substr(equals + 1));
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return failure("option '" + full + "' needs " + (layout ? "a LAYOUT" : "a LIST"));
        }
        if (value.empty()) {
          return failure("option '" + full + "' needs " + (layout ? "a LAYOUT" : "a LIST"));
        }
      }
      continue;
    }
    // Short options, which may share one '-': -hV.
    for (const char letter : arg.substr(1)) {
      if (letter == 'h') {
        options.action = Action::help;
        return options;
      }
      if (letter == 'V') {
        options.action = Action::version;
        return options;
      }
      return failure("unknown option '-" + std::string(1, letter) + "'");
    }
  }
  return options;
}

std::string version_line() {
  // QMN_VERSION comes from the CMake project, the one place that names it.
  return "qmnkeys " QMN_VERSION;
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
         std::string(where) + R"(

  --list           print the 26 commands with their keys, one a line:
                   number, key code in hex, key name, command
  --import LIST    take the keys from LIST (a --list output; "-" reads
                   standard input), check them as F1 does and save them;
                   every other byte of the file stays as it is
  --layout LAYOUT[(VARIANT)]
                   the keyboard layout typed on, such as de or fr(azerty),
                   when it is not the one the system names (see the README)
  -h, --help       print this help and exit
  -V, --version    print the version and exit
  --               end of options: what follows is FILE or DIR

Exit status: 0 done (saved or not), 1 a confirmed Ctrl-Break, 2 aborted with
Esc, 3 cannot start (bad arguments, no terminal), 4 --list or --import failed.
See the README or 'man qmnkeys' for more.
)";
}
