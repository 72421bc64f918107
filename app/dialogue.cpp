// The keyboard definition dialogue: title and help screen, the keyboard type,
// the scrolling list of the 26 commands with key capture, factory keys on F2,
// the duplicate check and save question on F1, abort on Esc.
#include "app/dialogue.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "app/emulator_keys.h"
#include "app/key_names.h"
#include "config/config.h"
#include "ui/console/cp437.h"
#include "ui/console/pc_console.h"
#include "ui/console/utf8.h"
#include "ui/keyboard.h"
#include "ui/screen.h"

namespace {

constexpr const char* product_name = "Quillmarten";

// Attributes.
constexpr int plain = 0x07;
constexpr int yellow = 0x0E;
constexpr int bar = 0x70;
constexpr int blinking_bar = 0xF0;

constexpr int space = ' ';
constexpr int double_rule = 0xCD;
constexpr int single_rule = 0xC4;

// The 15-row window of the command list.
constexpr int first_list_row = 5;
constexpr int last_list_row = 19;
constexpr int key_column = 69;
constexpr int key_width = 11;

// The help screen's maker lines: who makes it, its licence, where to read more.
constexpr const char* maker_notice =
    "qmnkeys - the keyboard definition program for Quillmarten, free software";
constexpr std::array<const char*, 3> maker_lines = {
    "Made by the qmnkeys developers",
    "MIT licence: see the LICENSE file",
    "More in the README and in 'man qmnkeys'",
};

// The prompt sets: a base line, then the key words printed over it in yellow.
struct PromptField {
  int column, row, attribute, width;
  const char* text;
};
constexpr std::array<std::array<PromptField, 7>, 4> prompt_sets = {{
    {{
        {1, 22, plain, 80, "Select the type of keyboard you are using. Press Enter to continue."},
        {50, 22, yellow, 5, "Enter"},
    }},
    {{
        {1, 22, plain, 80, "Use || to scroll through key definitions, press Enter to change item."},
        {1, 23, plain, 80, "Press    when satisfied with changes.     sets defaults.      aborts."},
        {5, 22, yellow, 2, "\x18\x19"},  // the up and down arrows in place of the bars
        {49, 22, yellow, 5, "Enter"},
        {7, 23, yellow, 2, "F1"},
        {40, 23, yellow, 2, "F2"},
        {59, 23, yellow, 3, "Esc"},
    }},
    {{
        {1, 22, plain, 80, "Press desired key to active this command. Escape for no change"},
        {43, 22, yellow, 3, "Esc"},
    }},
    {{
        {1, 22, yellow, 80, "Do you wish to save your changes (y/n) ?"},
    }},
}};

void clear_rows(int top, int bottom) {
  scroll_region(0, 0, 1, top, 80, bottom, plain);
}

void draw_rule(int row, int fill) {
  print_at(1, row, plain, 80, fill, "%s", "");
}

void ring_bell() {
  console().write_stdout("\a");
}

// Every key wait: poll until a keystroke comes.
KeyCode wait_key(std::uint16_t* raw_scan, char keyboard_type) {
  KeyCode key = 0;
  while (get_key(&key, raw_scan, keyboard_type) == 0) {
  }
  return key;
}

KeyCode wait_key(char keyboard_type) {
  std::uint16_t raw_scan = 0;
  return wait_key(&raw_scan, keyboard_type);
}

void show_message(const std::string& text) {
  print_at(1, 25, yellow, 80, space, "%s", text.c_str());
  ring_bell();
}

// The file's own name as row 25 can show it: code page 437, '?' for what it
// lacks, and a long one cut in the middle so that the reason after it shows.
std::string screen_name(std::string_view path) {
  const std::string_view name = file_name(path);
  std::string shown;
  for (std::size_t i = 0; i < name.size();) {
    char32_t character = 0;
    std::size_t length = decode_utf8(name.substr(i), character);
    if (length == utf8_invalid || length == utf8_incomplete) {
      length = 1;
      character = '?';
    }
    shown += static_cast<char>(unicode_to_cp437(character).value_or('?'));
    i += length;
  }
  constexpr std::size_t head = 14, tail = 15;
  if (shown.size() > head + tail + 3) {
    shown = shown.substr(0, head) + "..." + shown.substr(shown.size() - tail);
  }
  return shown;
}

void draw_title() {
  print_at(1, 1, yellow, 80, space, "%s \xF0 Keyboard definition program.", product_name);
  // The project's version 2.0 reads v.2.00, as the title always showed it.
  print_at(75, 1, yellow, 6, space, "v.%d.%02d", QMN_VERSION_MAJOR, QMN_VERSION_MINOR);
  draw_rule(2, double_rule);
}

void draw_help_screen() {
  print_at(1, 4, yellow, 80, space, "%s", maker_notice);
  for (int i = 0; i < 3; ++i) {
    print_at(10, 6 + i, plain, 71, space, "%c  %s", 4, maker_lines[i]);
  }
  print_at(1, 12, plain, 80, space,
           "This program allows you to customize your keyboard for use with %s.", product_name);
  print_at(1, 14, plain, 80, space,
           "You can run this program from within %s (using the Options command)", product_name);
  print_at(1, 15, plain, 80, space,
           "or from DOS. Do not run this program using %s's point and shoot", product_name);
  print_at(1, 16, plain, 80, space,
           "capability (pressing Enter on executable file). If you do your changes will");
  print_at(1, 17, plain, 80, space, "not be preserved.");
  print_at(1, 19, plain, 80, space,
           "To use this program, first specify which keyboard you are using. Then scroll");
  print_at(1, 20, plain, 80, space,
           "through the list of available commands pressing Enter on the ones you wish to");
  print_at(1, 21, plain, 80, space,
           "change. Once a command is selected, press the desired keystroke you would like");
  print_at(1, 22, plain, 80, space,
           "to activate the command. Pressing F1 exits the program and prompts you to ");
  print_at(1, 23, plain, 80, space, "save any changes.");
  print_at(1, 25, yellow, 80, space, "Press any key to continue...");
}

void draw_keyboard_choice(char keyboard_type) {
  if (keyboard_type == 'N') {
    print_at(1, 6, bar, 6, space, "Normal");
    print_at(10, 6, plain, 8, space, "Enhanced");
    print_at(1, 8, plain, 80, space, "Using standard PC keyboard.");
  } else if (keyboard_type == 'E') {
    print_at(1, 6, plain, 6, space, "Normal");
    print_at(10, 6, bar, 8, space, "Enhanced");
    print_at(1, 8, plain, 80, space, "Using enhanced (101 key) keyboard.");
  }
}

char choose_keyboard_type(char keyboard_type) {
  clear_rows(3, 25);
  draw_rule(20, single_rule);
  print_at(1, 4, yellow, 80, space, "Keyboard Type");
  show_prompt(0);
  for (;;) {
    draw_keyboard_choice(keyboard_type);
    // The choice always reads through the standard service.
    const KeyCode key = wait_key('N');
    const std::uint16_t character = low_byte(upper_case_key(key));
    if (key == key_enter) {
      break;
    }
    if (key == key_left || character == 'N') {
      keyboard_type = 'N';
    } else if (key == key_right || character == 'E') {
      keyboard_type = 'E';
    }
  }
  if (keyboard_type == 'N') {
    print_at(60, 20, plain, 20, space, " Normal PC Keyboard");
  } else {
    print_at(60, 20, plain, 19, space, " Enhanced Keyboard");
  }
  return keyboard_type;
}

// Gives the cursor shape found at start back also when the program ends inside
// a key wait (a confirmed Ctrl-Break ends it through the console's exit).
class CursorShapeAtExit {
 public:
  CursorShapeAtExit(int start, int end)
      : id_(console().add_exit_handler([start, end] { set_cursor_shape(start, end); })) {}
  ~CursorShapeAtExit() { console().remove_exit_handler(id_); }
  CursorShapeAtExit(const CursorShapeAtExit&) = delete;
  CursorShapeAtExit& operator=(const CursorShapeAtExit&) = delete;

 private:
  int id_;
};

bool has_duplicates() {
  for (std::size_t i = 0; i < command_count; ++i) {
    for (std::size_t j = i + 1; j < command_count; ++j) {
      if (key_assignments[i] == key_assignments[j]) {
        return true;
      }
    }
  }
  return false;
}

// The command list and everything reached from it.
class CommandList {
 public:
  CommandList(ConfigLocation& location, char keyboard_type)
      : location_(location), keyboard_type_(keyboard_type) {}

  // Runs until F1 answered Y or N (true) or Esc (false).
  bool run() {
    set_up();
    for (;;) {
      std::uint16_t raw_scan = 0;
      key_ = upper_case_key(wait_key(&raw_scan, keyboard_type_));
      show_key_information(key_, raw_scan);
      if (key_ == key_enter) {
        capture();
      }
      if (key_ == key_up || key_ == key_down) {
        move_bar(key_ == key_up ? -1 : 1);
      }
      if (key_ == key_f1) {
        finish();
      }
      if (key_ == key_f2) {
        restore_factory_keys();
      }
      if (key_ == key_f1 || key_ == key_esc) {
        return key_ == key_f1;
      }
    }
  }

  bool saved() const { return saved_; }

 private:
  void set_up() {
    clear_rows(3, 19);
    print_at(1, 3, plain, 80, space, "Keystroke description");
    print_at(key_column, 3, plain, key_width, space, "Defined Key");
    draw_rule(4, single_rule);
    show_prompt(1);
    show_first_page();
    if (location_.read_error != 0) {
      show_message("Could not read " + screen_name(location_.path) + ": " +
                   std::strerror(location_.read_error) + ". Defaults are now set.");
    }
  }

  static void show_key_information(KeyCode key, std::uint16_t raw_scan) {
    print_at(1, 25, plain, 80, space, "%s", key_information_line(key, raw_scan).c_str());
    show_emulator_note(key);
  }

  void show_first_page() {
    command_ = 0;
    row_ = first_list_row;
    draw_command_page(0);
    draw_command_row(0, first_list_row, bar);
  }

  void capture() {
    show_prompt(2);
    print_at(key_column, row_, blinking_bar, key_width, space, "%s",
             key_name(key_assignments[command_]));
    std::uint16_t raw_scan = 0;
    for (;;) {
      const KeyCode key = wait_key(&raw_scan, keyboard_type_);
      print_at(1, 25, plain, 80, space, "%s", "");
      key_ = upper_case_key(key);
      if (key_ == key_esc) {
        key_ = 0;
        break;
      }
      if (find_key(key_, reserved_) > 0) {
        print_at(1, 25, yellow, 80, space, "%s \xF0 is a pre-defined key and cannot be used.",
                 key_name(key_));
        ring_bell();
        continue;
      }
      key_assignments[command_] = key_;
      key_ = key_down;
      break;
    }
    draw_command_row(command_, row_, bar);
    show_prompt(1);
    // A key the emulator or the host keeps is told here too, where it is
    // chosen.
    if (key_ == key_down && !kept_key_note(key_assignments[command_]).empty()) {
      show_key_information(key_assignments[command_], raw_scan);
    }
  }

  // Up (step -1) or Down (step 1): the bar moves one command, and at the
  // window's edge the window scrolls one line instead.
  void move_bar(int step) {
    const int target = command_ + step;
    if (target < 0 || target >= static_cast<int>(command_count)) {
      return;
    }
    draw_command_row(command_, row_, plain);
    command_ = target;
    const int edge = step < 0 ? first_list_row : last_list_row;
    if (row_ == edge) {
      scroll_region(step < 0 ? 1 : 0, 1, 1, first_list_row, 80, last_list_row, plain);
    } else {
      row_ += step;
    }
    draw_command_row(command_, row_, bar);
  }

  // F1: refuse duplicates, else ask whether to save.
  void finish() {
    if (has_duplicates()) {
      key_ = 0;
      show_message("Conflicting commands: No duplicates allowed.");
      return;
    }
    show_prompt(3);
    for (;;) {
      const KeyCode key = upper_case_key(wait_key(keyboard_type_));
      if (key == key_esc) {
        key_ = 0;
        show_prompt(1);
        return;
      }
      if (low_byte(key) == 'N') {
        key_ = key_f1;
        return;
      }
      if (low_byte(key) == 'Y') {
        save();
        return;
      }
    }
  }

  // A save that did not happen is told, and the list stays so that F1 can be
  // tried again or Esc pressed.
  void save() {
    if (save_config(config_record, location_, keyboard_type_, key_assignments)) {
      key_ = key_f1;
      saved_ = true;
      return;
    }
    const int reason = errno;
    key_ = 0;
    show_prompt(1);
    show_message("Could not save " + screen_name(location_.path) + ": " + std::strerror(reason));
  }

  void restore_factory_keys() {
    set_default_keys();
    show_first_page();
  }

  ConfigLocation& location_;
  char keyboard_type_;
  bool saved_ = false;
  std::array<KeyCode, 10> reserved_ = reserved_key_codes;
  KeyCode key_ = 0;
  int command_ = 0;
  int row_ = first_list_row;
};

}  // namespace

void show_prompt(std::uint16_t set) {
  clear_rows(21, 25);
  if (set >= prompt_sets.size()) {
    return;
  }
  for (const PromptField& field : prompt_sets[set]) {
    if (field.text != nullptr) {
      print_at(field.column, field.row, field.attribute, field.width, space, "%s", field.text);
    }
  }
  if (set == 3) {
    console().sound(500);
    console().delay(50);
    console().no_sound();
  }
}

void draw_command_row(int command, int row, int attribute) {
  print_at(1, row, attribute, 80, space, "%s", command_text(command));
  print_at(key_column, row, attribute, key_width, space, "%s",
           key_name(key_assignments[static_cast<std::size_t>(command)]));
}

void draw_command_page(int first_command) {
  for (int i = 0; i <= last_list_row - first_list_row; ++i) {
    draw_command_row(first_command + i, first_list_row + i, plain);
  }
}

int run_dialogue(int argc, char** argv) {
  return run_dialogue(locate_config(argc > 0 && argv[0] != nullptr ? argv[0] : ""));
}

int run_dialogue(ConfigLocation location) {
  console().clear_window();
  init_video();
  draw_title();
  char keyboard_type = 'N';
  load_config(config_record, location, &keyboard_type, key_assignments, factory_keys);
  // A type the file manager does not know reads through the standard service;
  // show it, and save it, as the standard keyboard it acts as.
  if (keyboard_type != 'E') {
    keyboard_type = 'N';
  }
  clear_rows(3, 25);

  int cursor_start = 0;
  int cursor_end = 0;
  get_cursor(&cursor_start, &cursor_end);
  const CursorShapeAtExit restore_at_exit(cursor_start, cursor_end);
  set_cursor_shape(0x20, 0);

  draw_help_screen();
  console().delay(50);
  wait_key(keyboard_type);

  keyboard_type = choose_keyboard_type(keyboard_type);
  CommandList list(location, keyboard_type);
  const bool completed = list.run();

  clear_rows(3, 25);
  if (completed) {
    print_at(1, 1, yellow, 80, space, "%s \xF0 Keyboard definition program complete.",
             product_name);
  } else {
    print_at(1, 1, yellow, 80, space, "%s \xF0 Keyboard definition program Aborted.", product_name);
  }
  console().goto_xy(1, 3);
  set_cursor_shape(cursor_start, cursor_end);
  // Which file was edited, and what became of it: the screen does not say.
  console().set_closing_note("qmnkeys: " + file_outcome(location, list.saved()));
  return completed ? 0 : 2;
}
