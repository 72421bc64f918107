// qmnkeys-keyview: what does my terminal send? Shows every keystroke as the
// definition dialogue's key information line would, with a short history, the
// shift state, the keyboard protocol agreed with the terminal and, in a
// terminal, the keyboard layout in use.
// Usage: qmnkeys-keyview [--layout LAYOUT[(VARIANT)]] [--help] [--version]
// The options are app/options.cpp's rows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/emulator_settings.h"
#include "app/key_names.h"
#include "app/options.h"
#include "ui/console/console_factory.h"
#include "ui/console/host_output.h"
#include "ui/console/printable.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr char keyboard_type = 'E';
constexpr int first_history_row = 6;
constexpr int last_history_row = 21;
constexpr int history_size = last_history_row - first_history_row + 1;
constexpr int shift_row = 23;
constexpr int key_row = 25;
constexpr int cursor_column = 52;  // just after the key information line

char history[history_size][81];
int history_count = 0;

void show_history() {
  for (int i = 0; i < history_size; ++i) {
    int index = history_count - history_size + i;
    print_at(1, first_history_row + i, 0x07, 80, ' ', "%s",
             index >= 0 ? history[index % history_size] : "");
  }
}

void show_shift_state(std::uint16_t flags) {
  static const char* const names[8] = {"RShift", "LShift", "Ctrl", "Alt",
                                       "Scroll", "Num",    "Caps", "Ins"};
  char text[81];
  int length = std::snprintf(text, sizeof text, "Shift state %02Xh:", flags);
  for (int bit = 7; bit >= 0; --bit)
    if (flags & (1 << bit))
      length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), " %s",
                              names[bit]);
  print_at(1, shift_row, 0x0E, 80, ' ', "%s", text);
}

// Where the layout came from is shown whole; a name too long for the row
// (an X server's may be) is cut.
std::string layout_line(const HostConsole& pc) {
  const HostConsole::LayoutLine line = pc.layout_line();
  if (line.source.empty())
    return line.layout;
  const std::string from = ", " + line.source;
  std::string text = line.layout;
  if (text.size() + from.size() > 80)
    text = text.substr(0, 80 - from.size() - 2) + "..";
  return text + from;
}

// The protocol, then the emulator's configuration read, if any: the end of
// its path, where the file's name is, when the row cannot hold it all.
std::string top_row(const HostConsole& pc, const EmulatorSettings& emulator) {
  std::string text = std::string(" qmnkeys-keyview  \xf9 ") + pc.protocol_name();
  if (emulator.config_path.empty())
    return text;
  text += "  \xf9 DOSBox ";
  const std::string path = printable(emulator.config_path, emulator.config_path.size());
  if (text.size() + path.size() > 80 && text.size() < 78)
    return text + ".." + path.substr(path.size() - std::min(path.size(), 78 - text.size()));
  return text + path;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(keyview_command_line(), arguments_of(argc, argv));
  if (const std::optional<int> status =
          answer_tool_options(keyview_command_line(), options, host_stdout(), host_stderr())) {
    return *status;
  }
  const EmulatorSettings emulator =
      use_emulator_settings(options.emulator_config, host_stderr(), "qmnkeys-keyview");
  HostConsole& pc =
      open_console_or_exit(ConsoleOptions{options.layout, emulator.dos_layout}, "qmnkeys-keyview");
  init_video();
  scroll_region(0, 0, 1, 1, 80, 25, 0x07);
  print_at(1, 1, 0x70, 80, ' ', "%s", top_row(pc, emulator).c_str());
  print_at(1, 2, 0x07, 80, ' ', "%s", layout_line(pc).c_str());
  print_at(1, 3, 0x07, 80, ' ', "Press keys to see what the program receives. Esc twice ends.");
  print_at(1, 4, 0x07, 80, ' ',
           "Ctrl-C opens the Ctrl-Break box; y there ends with status 1. Ins: block cursor.");
  print_at(1, key_row, 0x07, 80, ' ', "(no key yet)");

  KeyCode key = 0, previous = 0;
  std::uint16_t raw_scan = 0;
  int keys_read = 0;
  std::uint16_t shown_flags = 0xFFFF;
  for (;;) {
    while (!get_key(&key, &raw_scan, keyboard_type)) {
      std::uint16_t flags = read_shift_flags();
      if (flags != shown_flags) {
        show_shift_state(shown_flags = flags);
        // The cursor shows the insert state as editors do: a block while on.
        set_cursor_shape((flags & shift_insert) ? 0 : 6, 7);
        pc.goto_xy(cursor_column, key_row);
      }
    }
    ++keys_read;
    const std::string line = key_information_line(key, raw_scan);
    print_at(1, key_row, 0x0E, 80, ' ', "%s", line.c_str());
    std::snprintf(history[history_count % history_size], sizeof history[0], "%s", line.c_str());
    ++history_count;
    show_history();
    if (key == key_esc && previous == key_esc)
      break;
    previous = key;
  }

  scroll_region(0, 0, 1, 1, 80, 25, 0x07);
  print_at(1, 1, 0x07, 80, ' ', "qmnkeys-keyview: %d keystrokes read, %s.", keys_read,
           pc.protocol_name());
  pc.goto_xy(1, 2);
  set_cursor_shape(6, 7);
  pc.exit(0);
}
