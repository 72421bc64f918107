// The key list: written for people to read and for --import to read back.
#include "app/key_list.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "app/commands.h"
#include "app/emulator_keys.h"
#include "app/key_names.h"
#include "ui/console/cp437.h"
#include "ui/keyboard.h"

namespace {

constexpr std::string_view blanks = " \t\r\v\f";

std::string name_of(KeyCode key) {
  return cp437_to_utf8(key_name(key));
}

std::string hex(KeyCode key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", key);
  return text;
}

// The next field of line, which it leaves after the field.
std::string_view next_field(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(blanks);
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find_first_of(blanks), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(end);
  return field;
}

std::optional<unsigned> number_in(std::string_view field, int base) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, base);
  if (field.empty() || error != std::errc() || end != field.data() + field.size()) {
    return std::nullopt;
  }
  return value;
}

std::optional<KeyCode> key_code_in(std::string_view field) {
  if (field.starts_with("0x") || field.starts_with("0X")) {
    field.remove_prefix(2);
  }
  const std::optional<unsigned> value = number_in(field, 16);
  if (field.size() > 4 || !value) {
    return std::nullopt;
  }
  return static_cast<KeyCode>(*value);
}

}  // namespace

std::string format_key_list(const KeyAssignments& keys) {
  std::string text =
      "# qmnkeys key list: qmnkeys --import reads the number and the key code of each line.\n"
      "# No  Code  Key          Command\n";
  for (std::size_t i = 0; i < command_count; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%4zu  %s  ", i + 1, hex(keys[i]).c_str());
    text += line;
    // Padded by characters, one a code page byte, as UTF-8 takes more bytes.
    const std::string_view name = key_name(keys[i]);
    text += cp437_to_utf8(name);
    text.append(name.size() < 13 ? 13 - name.size() : 1, ' ');
    text += command_text(static_cast<int>(i));
    if (emulator_keeps(keys[i])) {
      text += "  # ";
      text += emulator_note;
    }
    text += '\n';
  }
  return text;
}

std::vector<ListError> parse_key_list(std::string_view text, KeyAssignments& keys) {
  std::vector<ListError> errors;
  // The keys read so far, each usable one in its place.
  std::array<std::optional<KeyCode>, command_count> read{};
  std::array<int, command_count> line_of{};  // 0: not given yet
  int line_number = 0;
  if (text.starts_with("\xEF\xBB\xBF")) {  // a byte order mark from an editor
    text.remove_prefix(3);
  }
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    const std::string_view number_field = next_field(line);
    if (number_field.empty()) {
      continue;
    }
    const std::string_view code_field = next_field(line);
    const std::optional<unsigned> number = number_in(number_field, 10);
    if (!number || *number < 1 || *number > command_count) {
      errors.push_back(
          {line_number, "'" + std::string(number_field) + "' is no command number (1 to 26)"});
      continue;
    }
    const std::size_t index = *number - 1;
    const std::string command = "command " + std::to_string(*number);
    if (line_of[index] != 0) {
      errors.push_back({line_number, command + " is given again (first on line " +
                                         std::to_string(line_of[index]) + ")"});
      continue;
    }
    line_of[index] = line_number;
    const std::optional<KeyCode> key = key_code_in(code_field);
    if (!key) {
      errors.push_back(
          {line_number, command + ": " +
                            (code_field.empty() ? std::string("no key code")
                                                : "'" + std::string(code_field) +
                                                      "' is no key code (hex, 0000 to FFFF)")});
      continue;
    }
    if (find_key(*key, reserved_keys) > 0) {
      errors.push_back({line_number, command + ": " + name_of(*key) + " (" + hex(*key) +
                                         ") is a pre-defined key and cannot be used"});
      continue;
    }
    for (std::size_t other = 0; other < command_count; ++other) {
      if (read[other] == *key) {
        errors.push_back({line_number, command + ": " + name_of(*key) + " (" + hex(*key) +
                                           ") is given to command " + std::to_string(other + 1) +
                                           " too (line " + std::to_string(line_of[other]) +
                                           "): no duplicates allowed"});
        break;
      }
    }
    read[index] = *key;
  }
  // Runs of missing commands, as "3, 7-9".
  std::string missing;
  for (std::size_t i = 0; i < command_count; ++i) {
    if (line_of[i] != 0) {
      continue;
    }
    std::size_t last = i;
    while (last + 1 < command_count && line_of[last + 1] == 0) {
      ++last;
    }
    missing += (missing.empty() ? "" : ", ") + std::to_string(i + 1) +
               (last > i ? "-" + std::to_string(last + 1) : std::string());
    i = last;
  }
  if (!missing.empty()) {
    errors.push_back({0, "no line for command " + missing + ": the list needs all 26"});
  }
  if (errors.empty()) {
    for (std::size_t i = 0; i < command_count; ++i) {
      keys[i] = *read[i];
    }
  }
  return errors;
}
