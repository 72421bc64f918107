// qmnkeys-keyview: what does my terminal send? Shows every keystroke as the
// definition dialogue's key information line would, with a short history, the
// shift state, the keyboard protocol agreed with the terminal and, in a
// terminal, the keyboard layout in use.
// Usage: qmnkeys-keyview [--layout LAYOUT[(VARIANT)]] [--help] [--version]
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/key_names.h"
#include "app/platform_console.h"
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

constexpr const char* layout_usage =
    "  --layout LAYOUT[(VARIANT)]  the keyboard layout typed on, such as de or\n"
    "                              fr(azerty), when it is not the system's\n";
bool take_layout_option(std::string_view layout) {
  PlatformConsole::set_layout_option(std::string(layout));
  return true;
}

// A terminal sends characters, which the layout maps back to keys; the
// Windows console reports the keys themselves, and the DOS layout makes the
// words.
#ifdef _WIN32
std::string layout_line(const PlatformConsole& pc) {
  return pc.dos_layout() ? "DOS layout " + std::string(pc.dos_layout()->name) : "";
}
#else
// Where the layout came from, and the DOS layout that makes the words, are
// shown whole; a name too long for the row (an X server's may be) is cut.
std::string layout_line(const PlatformConsole& pc) {
  const DosLayout* dos = pc.dos_keyboard().layout();
  const std::string from = std::string(", from ") + layout_source_name(pc.layout().source()) +
                           (dos ? "; DOS layout " + std::string(dos->name) : "");
  std::string text = "Keyboard layout " + pc.layout().name();
  if (text.size() + from.size() > 80)
    text = text.substr(0, 80 - from.size() - 2) + "..";
  return text + from;
}
#endif

void print_help() {
  std::printf(
      "Usage: %s\n"
      "Shows what the terminal sends: each keystroke's name, scan code and character\n"
      "as the qmnkeys command list shows them, the shift state, the keyboard\n"
      "protocol in use and, in a terminal, the keyboard layout. Esc twice ends.\n\n"
      "%s"
      "  -h, --help                  print this help and exit\n"
      "  -V, --version               print the version and exit\n",
      "qmnkeys-keyview [--layout LAYOUT[(VARIANT)]]", layout_usage);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      print_help();
      return 0;
    }
    if (arg == "--version" || arg == "-V") {
      std::printf("qmnkeys-keyview " QMN_VERSION "\n");
      return 0;
    }
    const bool taken = arg == "--layout" && i + 1 < argc ? take_layout_option(argv[++i])
                       : arg.starts_with("--layout=")    ? take_layout_option(arg.substr(9))
                                                         : false;
    if (!taken) {
      std::fprintf(stderr,
                   "usage: qmnkeys-keyview [--layout LAYOUT[(VARIANT)]] [--help] [--version]\n");
      return 2;
    }
  }
  PlatformConsole& pc = PlatformConsole::open_or_exit("qmnkeys-keyview");
  set_console(pc);
  init_video();
  scroll_region(0, 0, 1, 1, 80, 25, 0x07);
  print_at(1, 1, 0x70, 80, ' ', " qmnkeys-keyview  \xf9 %s", pc.protocol_name());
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
