// Any text as a key list, read for each keyboard type: the reader must not
// crash, must tell few mistakes, each short and free of control bytes, in
// line order, and take a list only when every key is one the dialogue could
// have stored for that keyboard, reserved by none, on one command only. A
// list it takes, written again, reads back as the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string_view>

#include "app/commands.h"
#include "app/key_list.h"
#include "ui/console/printable.h"
#include "ui/keyboard.h"

namespace {

constexpr char target_types[] = {'N', 'E', 'X', 0};
// The longest line a mistake can give: its words, a key name, and a quoted
// field of printable_field_limit characters, each of up to 4 bytes.
constexpr std::size_t longest_message = 4 * printable_field_limit + 160;

void check_errors(const ParsedKeyList& list, std::string_view text) {
  if (list.errors.size() > max_told_list_errors ||
      (list.errors.size() < max_told_list_errors && list.untold_errors != 0))
    std::abort();
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  int last_line = 1;
  for (std::size_t i = 0; i < list.errors.size(); ++i) {
    const ListError& error = list.errors[i];
    // Line 0, the list as a whole, can only come last.
    if (error.line == 0 ? i + 1 != list.errors.size()
                        : error.line < last_line || error.line > lines)
      std::abort();
    last_line = error.line;
    if (error.what.empty() || error.what.size() > longest_message)
      std::abort();
    for (const char c : error.what) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F)
        std::abort();
    }
  }
}

bool dialogue_can_store(KeyCode key, char keyboard_type) {
  if (upper_case_key(normalise_key(key)) != key || find_key(key, reserved_keys) > 0)
    return false;
  const auto lower = static_cast<KeyCode>(key | 0x20);
  return get_key_gives(key, keyboard_type) ||
         (key != lower && upper_case_key(lower) == key && get_key_gives(lower, keyboard_type));
}

void check_keys(const ParsedKeyList& list, char target_type) {
  const char keyboard_type = list.keyboard_type.value_or(target_type);
  for (std::size_t i = 0; i < command_count; ++i) {
    if (list.keys[i] == 0 || !dialogue_can_store(list.keys[i], keyboard_type))
      std::abort();
    for (std::size_t j = i + 1; j < command_count; ++j) {
      if (list.keys[i] == list.keys[j])
        std::abort();
    }
  }
  const ParsedKeyList again = parse_key_list(format_key_list(list.keys, keyboard_type), 'N');
  const bool known_type = keyboard_type == 'N' || keyboard_type == 'E';
  if (!again.errors.empty() || again.keys != list.keys ||
      again.keyboard_type != (known_type ? std::optional<char>(keyboard_type) : std::nullopt))
    std::abort();
}

}  // namespace

// The first byte picks the target's keyboard type; the rest is the list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const char target_type = target_types[data[0] % std::size(target_types)];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // One list for the whole run: an input costs its reading, not the
  // allocations of its messages.
  static ParsedKeyList list;
  parse_key_list(text, target_type, list);
  check_errors(list, text);
  if (list.errors.empty())
    check_keys(list, target_type);
  else if (list.keys != KeyAssignments{})
    std::abort();
  return 0;
}
