// The toolkit's line editor tried in a real terminal: three fields (free text,
// digits only, upper case) and the lock-key indicators. Tab, Enter or Down
// moves to the next field, Shift-Tab or Up to the one before, Esc quits.
// Usage: qmnkeys-editdemo [--help] [--version]
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/options.h"
#include "app/platform_console.h"
#include "ui/console/host_output.h"
#include "ui/line_editor.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace {

// Enter and Esc end an edit anyway.
constexpr std::array<KeyCode, 4> exit_keys = {key_tab, key_shift_tab, key_up, key_down};

constexpr int plain = 0x07;
constexpr int label = 0x0E;
constexpr int field_attribute = 0x70;
constexpr int fill_dot = 0xFA;  // a small centred dot
constexpr int label_column = 3;
constexpr int field_column = 13;
constexpr int lock_row = 25;

struct DemoField {
  const char* name;
  int row;
  int length;
  int letter_case;
  const char* allowed;
  char text[81];
};

void draw_frame(const std::array<DemoField, 3>& fields) {
  clear_window(plain);
  print_at(1, 1, label, 80, ' ', "%s", center_text("Line editor", 80));
  print_at(1, 2, plain, 80, 0xC4, "%s", "");
  for (const DemoField& f : fields) {
    print_at(label_column, f.row, label, field_column - label_column, ' ', "%s", f.name);
  }
  print_at(1, 21, plain, 80, 0xC4, "%s", "");
  print_at(3, 22, plain, 78, ' ', "%s",
           "Tab, Enter, Down: next field    Shift-Tab, Up: field before");
  print_at(3, 23, plain, 78, ' ', "%s",
           "Home End Left Right, Ctrl-Left Ctrl-Right: move    Ins: insert/overtype");
  print_at(3, 24, plain, 78, ' ', "%s", "Del, Backspace: delete    Esc: quit");
}

// What the fields hold now, as the program would use them.
void show_values(const std::array<DemoField, 3>& fields, KeyCode ended_by) {
  char text[81];
  std::snprintf(text, sizeof text, "%s", fields[1].text);
  trim_right(text, "\xFA");
  const long digits = std::strtol(text, nullptr, 10);
  print_at(label_column, 13, plain, 76, ' ', "Number: %s", format_thousands(digits));
  print_at(label_column, 15, plain, 76, ' ', "Last field ended by key %04Xh", ended_by);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(editdemo_command_line(), arguments_of(argc, argv));
  if (const std::optional<int> status =
          answer_tool_options(editdemo_command_line(), options, host_stdout(), host_stderr())) {
    return *status;
  }
  PlatformConsole& terminal = PlatformConsole::open_or_exit("qmnkeys-editdemo");
  set_console(terminal);
  init_video();

  std::array<DemoField, 3> fields{{
      {"Text:", 5, 40, 0, "", ""},
      {"Digits:", 7, 9, 0, "0123456789", ""},
      {"Upper:", 9, 20, 1, "", ""},
  }};
  draw_frame(fields);
  for (DemoField& f : fields) {
    print_at(field_column, f.row, field_attribute, f.length, fill_dot, "%s", "");
  }
  // Start in insert mode: the editor takes its mode from the keyboard's state.
  terminal.keyboard().set_shift_bits(shift_insert, true);

  std::size_t current = 0;
  for (;;) {
    DemoField& f = fields[current];
    // The editor hands the text back padded with the fill, and would take the
    // padding for text on the next call.
    trim_right(f.text, "\xFA");
    const KeyCode key =
        edit_line(field_column, f.row, f.length, field_attribute, fill_dot, 0, f.letter_case,
                  f.text, f.allowed, KeyList(exit_keys), 6, 7, 1, 1, lock_row, label, 'E');
    show_values(fields, key);
    if (key == key_esc) {
      break;
    }
    const bool back = key == key_shift_tab || key == key_up;
    current = (current + (back ? fields.size() - 1 : 1)) % fields.size();
  }
  // What stays in the shell: the three texts, without their fill.
  scroll_region(0, 0, 1, 1, 80, 25, plain);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    print_at(1, static_cast<int>(i) + 1, plain, 80, ' ', "%-8s %s", fields[i].name,
             trim_right(fields[i].text, "\xFA"));
  }
  terminal.goto_xy(1, static_cast<int>(fields.size()) + 1);
  terminal.exit(0);
}
