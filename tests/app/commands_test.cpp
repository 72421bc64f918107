// The command table and the reserved keys as the file manager defines them.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/key_names.h"
#include "ui/console/cp437.h"

namespace {

// Checks the command table, the factory keys and the reserved keys against literal values written
// out here, so a change to any of them fails until the expected copy is changed too. The first two
// tests only read the tables. The last one overwrites the shared key_assignments and then relies
// on set_default_keys to put the factory keys back.
struct Row {
  const char* text;
  // Scan code in the high byte, ASCII in the low one: 0x1E41 is scan 0x1E with 'A' (0x41). Keys
  // without a character, such as Ins (0x5200), have a zero low byte.
  KeyCode key;
  const char* shown_as;
};
// The position is the command number, so rows must not be reordered.
const Row factory[command_count] = {
    {"Change file attributes", 0x1E41, "A"},
    {"Copy files and directories", 0x2E43, "C"},
    {"Move files", 0x2F56, "V"},
    {"Delete files and directories", 0x2044, "D"},
    {"Get (read) a new directory", 0x2247, "G"},
    {"Change disk volume label", 0x264C, "L"},
    {"Make a new sub-directory", 0x324D, "M"},
    {"Rename a file or directory", 0x1352, "R"},
    {"Disk/Directory utilization", 0x1655, "U"},
    {"Browse (show) a file", 0x3042, "B"},
    {"Edit (change) file date(s)/time(s)", 0x1245, "E"},
    {"Find file/directory in window", 0x2146, "F"},
    {"Setup default options", 0x184F, "O"},
    {"Compare file windows", 0x1950, "P"},
    {"Sort options", 0x1F53, "S"},
    {"Toggle window display", 0x1454, "T"},
    {"Window selections", 0x1157, "W"},
    {"Exit program", 0x2D58, "X"},
    {"Toggle files mark/unmark", 0x5200, "Ins"},
    {"Swap file pointer to opposite window (or DOS shell)", 0x3920, "Space"},
    {"Display directory at file pointer in current window", 0x1C0D, "Enter"},
    {"Display directory at file pointer in opposite window", 0x1C0A, "Ctl∙Enter"},
    {"Mark files matching a wildcard", 0x0D2B, "+"},
    {"Un-Mark files matching a wildcard", 0x0C2D, "-"},
    {"Get parent directory in current window", 0x7300, "Ctl∙Left"},
    {"Get root directory in current window", 0x7700, "Ctl∙Home"},
};

TEST(Commands, FactoryTableInFileOrder) {
  for (std::size_t i = 0; i < command_count; ++i) {
    SCOPED_TRACE("command " + std::to_string(i));
    EXPECT_STREQ(command_text(static_cast<int>(i)), factory[i].text);
    EXPECT_EQ(factory_keys[i], factory[i].key);
    // Key names are CP437, while the expected strings here are UTF-8, as the dot in "Ctl∙Enter"
    // requires.
    EXPECT_EQ(cp437_to_utf8(key_name(factory_keys[i])), factory[i].shown_as);
    // A description leaves the key column (69 on) free.
    EXPECT_LE(std::strlen(command_text(static_cast<int>(i))), 68u);
  }
}

TEST(Commands, ReservedKeysInListOrder) {
  // Right, Left, Up, Down, PgUp, PgDn, Home, End, F1, F2.
  const KeyCode expected[] = {0x4D00, 0x4B00, 0x4800, 0x5000, 0x4900,
                              0x5100, 0x4700, 0x4F00, 0x3B00, 0x3C00};
  // Stops the test here on a wrong size, since the loop below indexes ten entries.
  ASSERT_EQ(reserved_keys.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(reserved_keys[i], expected[i]) << "position " << i + 1;
  }
  // The factory keys never collide with the reserved ones, nor with each other.
  for (std::size_t i = 0; i < command_count; ++i) {
    for (KeyCode r : reserved_keys)
      EXPECT_NE(factory_keys[i], r) << "command " << i;
    // Starting at i + 1 compares each pair once and never a key with itself.
    for (std::size_t j = i + 1; j < command_count; ++j)
      EXPECT_NE(factory_keys[i], factory_keys[j]);
  }
}

TEST(Commands, SetDefaultKeysRestoresAll) {
  for (std::size_t i = 0; i < command_count; ++i) {
    // The fillers run from 0x1000 upwards and match no factory key, so an entry that is not
    // restored shows up.
    key_assignments[i] = static_cast<KeyCode>(0x1000 + i);
  }
  set_default_keys();
  for (std::size_t i = 0; i < command_count; ++i) {
    EXPECT_EQ(key_assignments[i], factory[i].key) << "command " << i;
  }
}

}  // namespace
