// --list and --import between QMN.CFG and a text list, and the one-line
// answers to --help, --version and bad arguments.
#include "app/command_line.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "app/commands.h"
#include "app/key_list.h"
#include "config/config.h"

namespace {

// Factory colours for a file made without a screen to ask: a colour one.
constexpr std::uint8_t colour_text_mode = 3;

void tell(std::ostream& err, const std::string& what) {
  err << "qmnkeys: " << what << '\n';
}

std::string list_name(const std::string& list_file) {
  return list_file == "-" ? "(standard input)" : list_file;
}

bool read_text(const std::string& list_file, std::istream& in, std::string& text) {
  if (list_file == "-") {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  }
  std::ifstream file(list_file, std::ios::binary);
  if (!file) {
    return false;
  }
  text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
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

int list_keys(ConfigLocation& location, std::ostream& out, std::ostream& err) {
  ConfigRecord record{};
  if (!read_record(location, record, false, err)) {
    return exit_failed;
  }
  out << format_key_list(keys_of(record)) << std::flush;
  if (!out) {
    tell(err, "cannot write the list");
    return exit_failed;
  }
  return 0;
}

int import_keys(const std::string& list_file, ConfigLocation& location, std::istream& in,
                std::ostream& out, std::ostream& err) {
  std::string text;
  if (!read_text(list_file, in, text)) {
    tell(err, "cannot read " + list_name(list_file) + ": " + std::strerror(errno));
    return exit_failed;
  }
  KeyAssignments keys{};
  const std::vector<ListError> errors = parse_key_list(text, keys);
  if (!errors.empty()) {
    for (const ListError& error : errors) {
      tell(err, list_name(list_file) +
                    (error.line > 0 ? ":" + std::to_string(error.line) : std::string()) + ": " +
                    error.what);
    }
    tell(err, "nothing written");
    return exit_failed;
  }
  ConfigRecord record{};
  if (!read_record(location, record, true, err)) {
    return exit_failed;
  }
  if (!save_config(record, location, static_cast<char>(record.keyboard_type), keys)) {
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

int run_command(const Options& options, const char* program_path, std::istream& in,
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
    return list_keys(location, out, err);
  }
  if (options.action == Action::import) {
    return import_keys(options.list_file, location, in, out, err);
  }
  return exit_cannot_start;  // the dialogue is not ours to run
}
