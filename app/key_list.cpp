// The key list: written for people to read and for --import to read back.
#include "app/key_list.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <charconv>
#include <cstdio>
#include <iterator>

#include "app/commands.h"
#include "app/emulator_keys.h"
#include "app/key_names.h"
#include "ui/console/cp437.h"
#include "ui/console/printable.h"
#include "ui/keyboard.h"

namespace {

constexpr std::string_view keyboard_word = "keyboard";

std::string name_of(KeyCode key) {
  return cp437_to_utf8(key_name(key));
}

std::string hex(KeyCode key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", key);
  return text;
}

std::string hex_byte(std::uint16_t byte) {
  return hex(byte).substr(2);
}

// A message made of parts, written into a string whose storage it keeps: a
// reader of many lists reuses the strings of the last one's messages.
class Message {
 public:
  explicit Message(std::string& text) : text_(text) { text_.clear(); }
  Message& operator<<(std::string_view part) {
    text_ += part;
    return *this;
  }
  Message& operator<<(std::size_t number) {
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    text_.append(digits, end);
    return *this;
  }
  Message& quoted(std::string_view field) {
    text_ += '\'';
    append_printable(text_, field);
    text_ += '\'';
    return *this;
  }

 private:
  std::string& text_;
};

const char* type_name(char keyboard_type) {
  return keyboard_type == 'E' ? "Enhanced" : "Normal";
}

constexpr bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next field of line, which it leaves after the field.
std::string_view next_field(std::string_view& line) {
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) {
    ++start;
  }
  std::size_t end = start;
  while (end < line.size() && !is_blank(line[end])) {
    ++end;
  }
  const std::string_view field(line.data() + start, end - start);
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

bool same_word(std::string_view field, std::string_view word) {
  return std::equal(field.begin(), field.end(), word.begin(), word.end(),
                    [](char a, char b) { return (a | 0x20) == b; });
}

// "Normal", "Enhanced" or their first letters, in any case.
std::optional<char> keyboard_type_in(std::string_view field) {
  if (same_word(field, "normal") || same_word(field, "n")) {
    return 'N';
  }
  if (same_word(field, "enhanced") || same_word(field, "e")) {
    return 'E';
  }
  return std::nullopt;
}

// The key the dialogue would have stored for a keystroke read as this code:
// get_key's normalisation, then the dialogue's case rule.
KeyCode stored_form(KeyCode listed) {
  return upper_case_key(normalise_key(listed));
}

// Whether the dialogue, reading keys for this keyboard type, can store key.
bool dialogue_can_store(KeyCode key, char keyboard_type) {
  const std::uint16_t character = low_byte(key);
  return get_key_gives(key, keyboard_type) ||
         (in_range(character, 'A', 'Z') &&
          get_key_gives(static_cast<KeyCode>(key + ('a' - 'A')), keyboard_type));
}

// Whether a list may hold the code: a keystroke as the keyboard service
// returns it or as get_key hands it out, with either keyboard type.
bool some_keystroke_gives(KeyCode listed) {
  for (const char keyboard_type : {'N', 'E'}) {
    if (keystroke_reads_as(listed, keyboard_type) || dialogue_can_store(listed, keyboard_type)) {
      return true;
    }
  }
  return false;
}

bool pc_key_has_scan(std::uint16_t scan) {
  static const std::bitset<0x100> scans = [] {
    std::bitset<0x100> known;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
      if (some_keystroke_gives(static_cast<KeyCode>(code))) {
        known.set(high_byte(static_cast<std::uint16_t>(code)));
      }
    }
    return known;
  }();
  return scans.test(scan);
}

// Why no keystroke gives the listed code, which stored_form turns into key.
enum class KeyFault { none, no_code, gray_without_twin, unknown_scan, never_given };

KeyFault fault_of(KeyCode listed, KeyCode key) {
  if (!some_keystroke_gives(listed)) {
    const std::uint16_t scan = high_byte(listed);
    if (!pc_key_has_scan(scan)) {
      return KeyFault::unknown_scan;
    }
    return low_byte(listed) == 0xE0 ? KeyFault::gray_without_twin : KeyFault::never_given;
  }
  return key == 0 ? KeyFault::no_code : KeyFault::none;
}

void fault_text(Message& message, KeyFault fault, std::size_t command, KeyCode listed) {
  message << "command " << command << ": ";
  const std::string code = hex(listed), scan = hex_byte(high_byte(listed));
  switch (fault) {
    case KeyFault::none:
      break;
    case KeyFault::no_code:
      message << code << (listed != 0 ? " reads as 0000, which" : "") << " is no keystroke's code";
      break;
    case KeyFault::gray_without_twin:
      message << code << ": character E0 marks a gray key, and scan code " << scan
              << " has no gray twin";
      break;
    case KeyFault::unknown_scan:
      message << code << ": no PC key has scan code " << scan;
      break;
    case KeyFault::never_given:
      message << "no keystroke gives " << code;
      break;
  }
}

// The key as a message names it: name and code as listed, and the code it
// reads as where that differs.
Message& describe(Message& message, KeyCode listed, KeyCode key) {
  message << name_of(key) << " (" << hex(listed);
  if (listed != key) {
    message << ", read as " << hex(key);
  }
  return message << ")";
}

// The first mistakes in full, the rest counted. Building a message costs more
// than reading a line, so a list of many mistakes builds only those told, in
// the strings the list's last reading left.
class Mistakes {
 public:
  explicit Mistakes(std::vector<ListError>& told) : told_(told) {}
  template <class Write>
  void add(int line, Write write) {
    if (count_ == max_told_list_errors) {
      ++untold_;
      return;
    }
    if (count_ == told_.size()) {
      told_.reserve(max_told_list_errors);
      told_.emplace_back();
    }
    ListError& error = told_[count_++];
    error.line = line;
    Message message(error.what);
    write(message);
  }
  // Mistakes found once the list is read, each on a line of its own, in line
  // order: told in place among the others.
  void merge(std::vector<ListError> late) {
    std::vector<ListError> all;
    all.reserve(count_ + late.size());
    std::merge(std::make_move_iterator(told_.begin()),
               std::make_move_iterator(told_.begin() + static_cast<std::ptrdiff_t>(count_)),
               std::make_move_iterator(late.begin()), std::make_move_iterator(late.end()),
               std::back_inserter(all),
               [](const ListError& a, const ListError& b) { return a.line < b.line; });
    if (all.size() > max_told_list_errors) {
      untold_ += all.size() - max_told_list_errors;
      all.resize(max_told_list_errors);
    }
    told_ = std::move(all);
    count_ = told_.size();
  }
  bool none() const { return count_ == 0; }
  // The mistakes told are the list's now; returns how many more there were.
  std::size_t end() {
    told_.resize(count_);
    return untold_;
  }

 private:
  std::vector<ListError>& told_;
  std::size_t count_ = 0;
  std::size_t untold_ = 0;
};

// Runs of missing commands, as "3, 7-9".
Message& name_missing(Message& message, const std::array<int, command_count>& line_of) {
  std::string_view separator;
  for (std::size_t i = 0; i < command_count; ++i) {
    if (line_of[i] != 0) {
      continue;
    }
    std::size_t last = i;
    while (last + 1 < command_count && line_of[last + 1] == 0) {
      ++last;
    }
    message << separator << i + 1;
    if (last > i) {
      message << "-" << last + 1;
    }
    separator = ", ";
    i = last;
  }
  return message;
}

}  // namespace

std::string format_key_list(const KeyAssignments& keys, char keyboard_type,
                            std::string_view emulator_line) {
  std::string text =
      "# qmnkeys key list: --import reads the keyboard type and each line's number and key code.\n";
  if (!emulator_line.empty()) {
    text += "# " + std::string(emulator_line) + "\n";
  }
  if (keyboard_type == 'N' || keyboard_type == 'E') {
    text += "keyboard  ";
    text += type_name(keyboard_type);
    text += '\n';
  }
  text += "# No  Code  Key          Command\n";
  for (std::size_t i = 0; i < command_count; ++i) {
    char line[160];
    std::snprintf(line, sizeof line, "%4zu  %s  ", i + 1, hex(keys[i]).c_str());
    text += line;
    // Padded by characters, one a code page byte, as UTF-8 takes more bytes.
    const std::string_view name = key_name(keys[i]);
    text += cp437_to_utf8(name);
    text.append(name.size() < 13 ? 13 - name.size() : 1, ' ');
    text += command_text(static_cast<int>(i));
    if (const std::string note = emulator_note_for(keys[i]); !note.empty()) {
      text += "  # " + note;
    }
    text += '\n';
  }
  return text;
}

ParsedKeyList parse_key_list(std::string_view text, char target_keyboard_type) {
  ParsedKeyList list;
  parse_key_list(text, target_keyboard_type, list);
  return list;
}

void parse_key_list(std::string_view text, char target_keyboard_type, ParsedKeyList& list) {
  list.keys = {};
  list.keyboard_type.reset();
  list.untold_errors = 0;
  Mistakes mistakes(list.errors);
  // The keys read so far, each usable one in its place, as the dialogue
  // stores it.
  std::array<std::optional<KeyCode>, command_count> read{};
  std::array<KeyCode, command_count> listed{};
  std::array<int, command_count> line_of{};  // 0: not given yet
  int keyboard_line = 0;
  int line_number = 0;
  if (text.starts_with("\xEF\xBB\xBF")) {  // a byte order mark from an editor
    text.remove_prefix(3);
  }
  while (!text.empty()) {
    ++line_number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (end > max_list_line_bytes) {
      Mistakes alone(list.errors);
      alone.add(line_number, [](Message& message) {
        message << "more than " << max_list_line_bytes << " bytes in one line: this is no key list";
      });
      alone.end();
      list.keyboard_type.reset();
      return;
    }
    std::string_view line(text.data(), end);
    text.remove_prefix(std::min(end + 1, text.size()));
    line = line.substr(0, line.find('#'));
    const std::string_view first_field = next_field(line);
    if (first_field.empty()) {
      continue;
    }
    const std::string_view second_field = next_field(line);
    if (same_word(first_field, keyboard_word)) {
      if (keyboard_line != 0) {
        mistakes.add(line_number, [&](Message& message) {
          message << "the keyboard type is given again (first on line "
                  << std::size_t(keyboard_line) << ")";
        });
        continue;
      }
      keyboard_line = line_number;
      list.keyboard_type = keyboard_type_in(second_field);
      if (!list.keyboard_type) {
        mistakes.add(line_number, [&](Message& message) {
          if (second_field.empty()) {
            message << "keyboard: no type (Normal or Enhanced)";
          } else {
            message.quoted(second_field) << " is no keyboard type (Normal or Enhanced)";
          }
        });
      }
      continue;
    }
    const std::optional<unsigned> number = number_in(first_field, 10);
    if (!number || *number < 1 || *number > command_count) {
      mistakes.add(line_number, [&](Message& message) {
        message.quoted(first_field) << " is no command number (1 to 26)";
      });
      continue;
    }
    const std::size_t index = *number - 1;
    const auto command = [&](Message& message) -> Message& {
      return message << "command " << std::size_t(*number) << ": ";
    };
    if (line_of[index] != 0) {
      mistakes.add(line_number, [&](Message& message) {
        message << "command " << std::size_t(*number) << " is given again (first on line "
                << std::size_t(line_of[index]) << ")";
      });
      continue;
    }
    line_of[index] = line_number;
    const std::optional<KeyCode> code = key_code_in(second_field);
    if (!code) {
      mistakes.add(line_number, [&](Message& message) {
        if (second_field.empty()) {
          command(message) << "no key code";
        } else {
          command(message).quoted(second_field) << " is no key code (hex, 0000 to FFFF)";
        }
      });
      continue;
    }
    const KeyCode key = stored_form(*code);
    if (const KeyFault fault = fault_of(*code, key); fault != KeyFault::none) {
      mistakes.add(line_number,
                   [&](Message& message) { fault_text(message, fault, *number, *code); });
      continue;
    }
    if (find_key(key, reserved_keys) > 0) {
      mistakes.add(line_number, [&](Message& message) {
        describe(command(message), *code, key) << " is a pre-defined key and cannot be used";
      });
      continue;
    }
    for (std::size_t other = 0; other < command_count; ++other) {
      if (read[other] == key) {
        mistakes.add(line_number, [&](Message& message) {
          describe(command(message), *code, key)
              << " is given to command " << other + 1 << " too (line "
              << std::size_t(line_of[other]) << "): no duplicates allowed";
        });
        break;
      }
    }
    read[index] = key;
    listed[index] = *code;
  }
  // The keyboard type may come last: the keys are held against it now.
  const char keyboard_type = list.keyboard_type.value_or(target_keyboard_type);
  std::vector<ListError> missing_on_keyboard;
  for (std::size_t i = 0; i < command_count; ++i) {
    if (read[i] && !dialogue_can_store(*read[i], keyboard_type)) {
      ListError& error = missing_on_keyboard.emplace_back();
      error.line = line_of[i];
      Message message(error.what);
      describe(message << "command " << i + 1 << ": ", listed[i], *read[i])
          << " is no key of a " << type_name(keyboard_type) << " keyboard";
    }
  }
  if (!missing_on_keyboard.empty()) {
    std::sort(missing_on_keyboard.begin(), missing_on_keyboard.end(),
              [](const ListError& a, const ListError& b) { return a.line < b.line; });
    mistakes.merge(std::move(missing_on_keyboard));
  }
  if (std::find(line_of.begin(), line_of.end(), 0) != line_of.end()) {
    mistakes.add(0, [&](Message& message) {
      name_missing(message << "no line for command ", line_of) << ": the list needs all 26";
    });
  }
  if (mistakes.none()) {
    for (std::size_t i = 0; i < command_count; ++i) {
      list.keys[i] = *read[i];
    }
  }
  list.untold_errors = mistakes.end();
}
