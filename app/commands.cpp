// The command table: the file manager's 26 commands in file order, each with
// its factory key, and the keys the file manager keeps for itself.
#include "app/commands.h"

// The order is part of QMN.CFG: key_codes holds one key per row, in this order.
const std::array<Command, command_count> commands = {{
    {"Change file attributes", 0x1E41},              // A
    {"Copy files and directories", 0x2E43},          // C
    {"Move files", 0x2F56},                          // V
    {"Delete files and directories", 0x2044},        // D
    {"Get (read) a new directory", 0x2247},          // G
    {"Change disk volume label", 0x264C},            // L
    {"Make a new sub-directory", 0x324D},            // M
    {"Rename a file or directory", 0x1352},          // R
    {"Disk/Directory utilization", 0x1655},          // U
    {"Browse (show) a file", 0x3042},                // B
    {"Edit (change) file date(s)/time(s)", 0x1245},  // E
    {"Find file/directory in window", 0x2146},       // F
    {"Setup default options", 0x184F},               // O
    {"Compare file windows", 0x1950},                // P
    {"Sort options", 0x1F53},                        // S
    {"Toggle window display", 0x1454},               // T
    {"Window selections", 0x1157},                   // W
    {"Exit program", 0x2D58},                        // X
    {"Toggle files mark/unmark", key_ins},
    {"Swap file pointer to opposite window (or DOS shell)", key_space},
    {"Display directory at file pointer in current window", key_enter},
    {"Display directory at file pointer in opposite window", key_ctrl_enter},
    {"Mark files matching a wildcard", 0x0D2B},     // + (main block and keypad alike)
    {"Un-Mark files matching a wildcard", 0x0C2D},  // - (main block and keypad alike)
    {"Get parent directory in current window", key_ctrl_left},
    {"Get root directory in current window", key_ctrl_home},
}};

namespace {

std::array<KeyCode, command_count> factory_table() {
  std::array<KeyCode, command_count> keys{};
  for (std::size_t i = 0; i < command_count; ++i) {
    keys[i] = commands[i].factory_key;
  }
  return keys;
}

}  // namespace

const std::array<KeyCode, command_count> factory_keys = factory_table();

KeyAssignments key_assignments = factory_table();

// The file manager's own navigation and F1/F2; captured keys are tested
// against these whole codes, so Ctrl+Left and Ctrl+Home stay assignable.
const std::array<KeyCode, 10> reserved_key_codes = {
    key_right,     key_left, key_up,  key_down, key_page_up,
    key_page_down, key_home, key_end, key_f1,   key_f2,
};

const KeyList reserved_keys{reserved_key_codes};

const char* command_text(int index) {
  return commands[static_cast<std::size_t>(index)].text;
}

void set_default_keys() {
  key_assignments = factory_keys;
}

KeyCode upper_case_key(KeyCode key) {
  if (in_range(low_byte(key), 'a', 'z')) {
    return static_cast<KeyCode>(key - ('a' - 'A'));
  }
  return key;
}
