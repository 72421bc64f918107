// --list and --import between QMN.CFG and a text list, and the one-line
// answers to --help, --version and bad arguments.
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/commands.h"
#include "app/emulator_settings.h"
#include "app/key_list.h"
#include "config/config.h"
#include "ui/console/printable.h"

namespace {

// Factory colours for a file made without a screen to ask: a colour one.
constexpr std::uint8_t colour_text_mode = 3;

// Every message may carry a path or a field from outside: none reaches the
// terminal raw.
void tell(std::ostream& err, const std::string& what) {
  err << "qmnkeys: " << printable(what, std::string::npos) << '\n';
}

std::string list_name(const std::string& list_file) {
  return list_file == "-" ? "(standard input)" : list_file;
}

enum class ListRead { read, too_long, failed };

// At most a byte past max_list_bytes, so that a longer file or an endless
// stream shows as too long without being held.
ListRead read_bounded(std::istream& in, std::string& text) {
  char chunk[1 << 16];
  while (text.size() <= max_list_bytes && in) {
    in.read(chunk, sizeof chunk);
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    return ListRead::failed;
  }
  return text.size() > max_list_bytes ? ListRead::too_long : ListRead::read;
}

ListRead read_list(const std::string& list_file, std::istream& in, std::string& text) {
  if (list_file == "-") {
    return read_bounded(in, text);
  }
  std::ifstream file(list_file, std::ios::binary);
  if (!file) {
    return ListRead::failed;
  }
  return read_bounded(file, text);
}

// The record the dialogue would start from; false, told on err, where that
// would take a warning or a failure the dialogue does not tell.
bool read_record(ConfigLocation& location, ConfigRecord& record, bool for_import,
                 std::ostream& err) {
  const std::string& path = location.path;
  switch (read_config(record, location)) {
    case ConfigFile::recognised:
      return true;
    case ConfigFile::missing:
      // A list of keys no file holds: a mistyped name must not pass for one.
      if (!for_import) {
        tell(err, path + " does not exist yet; the factory keys follow");
      }
      factory_config(record, factory_keys, colour_text_mode);
      return true;
    case ConfigFile::unreadable:
      tell(err, "cannot read " + path + ": " + std::strerror(location.read_error));
      return false;
    case ConfigFile::not_recognised:
      break;
  }
  if (for_import) {
    tell(err, path + " is not a Quillmarten configuration file; nothing written");
    return false;
  }
  tell(err, path + " is not a Quillmarten configuration file; the factory keys follow");
  factory_config(record, factory_keys, colour_text_mode);
  return true;
}

KeyAssignments keys_of(const ConfigRecord& record) {
  KeyAssignments keys{};
  for (std::size_t i = 0; i < command_count; ++i) {
    keys[i] = record.key_codes[i].get();
  }
  return keys;
}

int list_keys(ConfigLocation& location, const std::string& emulator_option, std::ostream& out,
              std::ostream& err) {
  ConfigRecord record{};
  if (!read_record(location, record, false, err)) {
    return exit_failed;
  }
  const EmulatorSettings emulator = use_emulator_settings(emulator_option, err, "qmnkeys");
  if (!emulator.unmapped.empty()) {
    std::string line = "DOSBox bindings with no PC key code, not marked:";
    for (const std::string& binding : emulator.unmapped) {
      line += " " + printable(binding);
    }
    tell(err, line);
  }
  out << format_key_list(keys_of(record), static_cast<char>(record.keyboard_type),
                         emulator_header(emulator))
      << std::flush;
  if (!out) {
    tell(err, "cannot write the list");
    return exit_failed;
  }
  return 0;
}

int import_keys(const std::string& list_file, ConfigLocation& location, std::istream& in,
                std::ostream& out, std::ostream& err) {
  const std::string name = list_name(list_file);
  std::string text;
  switch (read_list(list_file, in, text)) {
    case ListRead::read:
      break;
    case ListRead::failed: {
      // Taken before the message's strings are made, which may set errno.
      const int reason = errno;
      tell(err, "cannot read " + name + ": " + std::strerror(reason));
      return exit_failed;
    }
    case ListRead::too_long:
      tell(err, name + ": more than " + std::to_string(max_list_bytes >> 20) +
                    " MiB: this is no key list; nothing written");
      return exit_failed;
  }
  ConfigRecord record{};
  if (!read_record(location, record, true, err)) {
    return exit_failed;
  }
  const ParsedKeyList list = parse_key_list(text, static_cast<char>(record.keyboard_type));
  if (!list.errors.empty()) {
    for (const ListError& error : list.errors) {
      tell(err, name + (error.line > 0 ? ":" + std::to_string(error.line) : std::string()) + ": " +
                    error.what);
    }
    if (list.untold_errors > 0) {
      tell(err, name + ": " + std::to_string(list.untold_errors) + " more mistakes not told");
    }
    tell(err, "nothing written");
    return exit_failed;
  }
  const KeyAssignments& keys = list.keys;
  const char keyboard_type = list.keyboard_type.value_or(static_cast<char>(record.keyboard_type));
  if (!save_config(record, location, keyboard_type, keys)) {
    const int reason = errno;
    tell(err, "cannot save " + location.path + ": " + std::strerror(reason));
    return exit_failed;
  }
  // Saved whether or not this line gets through.
  tell(out, file_outcome(location, true));
  out << std::flush;
  return 0;
}

}  // namespace

bool locate_named_config(const Options& options, const char* program_path, ConfigLocation& location,
                         std::ostream& err) {
  std::string why;
  location =
      locate_config(program_path, options.location ? options.location->c_str() : nullptr, why);
  if (!why.empty()) {
    tell(err, why);
    return false;
  }
  return true;
}

namespace {

int run_action(const Options& options, const char* program_path, std::istream& in,
               std::ostream& out, std::ostream& err) {
  switch (options.action) {
    case Action::help:
      out << usage_text() << std::flush;
      return out ? 0 : exit_failed;
    case Action::version:
      out << version_line() << '\n' << std::flush;
      return out ? 0 : exit_failed;
    case Action::error:
      tell(err, options.error + "; see 'qmnkeys --help'");
      return exit_cannot_start;
    case Action::list:
    case Action::import:
    case Action::dialogue:
      break;
  }
  ConfigLocation location;
  if (!locate_named_config(options, program_path, location, err)) {
    return exit_cannot_start;
  }
  if (options.action == Action::list) {
    return list_keys(location, options.emulator_config, out, err);
  }
  if (options.action == Action::import) {
    return import_keys(options.list_file, location, in, out, err);
  }
  return exit_cannot_start;  // the dialogue is not ours to run
}

}  // namespace

int run_command(const Options& options, const char* program_path, std::istream& in,
                std::ostream& out, std::ostream& err) {
  // Out of memory, or a stream that fails in a way no check foresaw: one line
  // and a failure, never an abort.
  try {
    return run_action(options, program_path, in, out, err);
  } catch (const std::exception& e) {
    tell(err, std::string("stopped: ") + e.what() + "; nothing written");
    return exit_failed;
  }
}
