// The key list: what --list writes reads back as the same keys, and every
// mistake in a list is told with its line.
#include "app/key_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/commands.h"

namespace {

std::string line_of(const std::string& text, int number) {
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < number && std::getline(in, line); ++i) {
  }
  return line;
}

// The factory list with command number's line replaced.
std::string factory_list_with(int number, const std::string& line) {
  std::string text = format_key_list(factory_keys);
  const std::string old = line_of(text, number + 2) + "\n";  // two header lines
  text.replace(text.find(old), old.size(), line + "\n");
  return text;
}

TEST(KeyList, ListedKeysReadBackTheSame) {
  KeyAssignments keys = factory_keys;
  keys[0] = 0x0000;  // no name at all
  keys[1] = 0x0423;  // '#', which starts a comment
  keys[2] = 0x6200;  // Ctl∙F5, kept by DOSBox
  keys[3] = 0x1E61;  // a lower-case letter from a file written elsewhere
  keys[4] = 0x80E9;  // "Unknown: S:128  A:233"
  keys[5] = 0x1CF0;  // a fill-in word
  const std::string text = format_key_list(keys);
  EXPECT_EQ(line_of(text, 5),
            "   3  6200  Ctl∙F5       Move files  # DOSBox keeps this key by default");
  EXPECT_EQ(line_of(text, 3), "   1  0000               Change file attributes");
  EXPECT_EQ(line_of(text, 22),
            "  20  3920  Space        Swap file pointer to opposite window (or DOS shell)");
  KeyAssignments read{};
  const std::vector<ListError> errors = parse_key_list(text, read);
  EXPECT_TRUE(errors.empty()) << errors.front().line << ": " << errors.front().what;
  EXPECT_EQ(read, keys);
}

TEST(KeyList, OnlyNumberAndCodeCount) {
  std::string text = "\xEF\xBB\xBF# a list kept by hand\r\n\n";
  for (std::size_t i = command_count; i > 0; --i) {  // any order
    char line[64];
    std::snprintf(line, sizeof line, "\t%02zu 0x%x  whatever name and text # note\r\n", i,
                  factory_keys[i - 1]);
    text += line;
  }
  KeyAssignments read{};
  const std::vector<ListError> errors = parse_key_list(text, read);
  EXPECT_TRUE(errors.empty()) << errors.front().line << ": " << errors.front().what;
  EXPECT_EQ(read, factory_keys);
}

TEST(KeyList, EveryMistakeIsToldWithItsLine) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<int, std::string>> errors;
  } cases[] = {
      {"reserved key",
       factory_list_with(6, "6 4B00 Left"),
       {{8, "command 6: Left (4B00) is a pre-defined key and cannot be used"}}},
      {"duplicate",
       factory_list_with(7, "7 1E41"),
       {{9, "command 7: A (1E41) is given to command 1 too (line 3): no duplicates allowed"}}},
      {"command twice",
       factory_list_with(7, "5 2247"),
       {{9, "command 5 is given again (first on line 7)"},
        {0, "no line for command 7: the list needs all 26"}}},
      {"bad number",
       factory_list_with(26, "27 7700"),
       {{28, "'27' is no command number (1 to 26)"},
        {0, "no line for command 26: the list needs all 26"}}},
      {"no code", factory_list_with(2, "2"), {{4, "command 2: no key code"}}},
      {"code too long",
       factory_list_with(2, "2 12345"),
       {{4, "command 2: '12345' is no key code (hex, 0000 to FFFF)"}}},
      {"code not hex",
       factory_list_with(2, "2 G1"),
       {{4, "command 2: 'G1' is no key code (hex, 0000 to FFFF)"}}},
      {"one hex digit", factory_list_with(2, "2 C"), {}},  // 000C
      {"empty", "", {{0, "no line for command 1-26: the list needs all 26"}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    KeyAssignments keys = factory_keys;
    keys[0] = 0x1234;
    const KeyAssignments before = keys;
    const std::vector<ListError> errors = parse_key_list(row.text, keys);
    std::vector<std::pair<int, std::string>> got;
    for (const ListError& error : errors) {
      got.emplace_back(error.line, error.what);
    }
    EXPECT_EQ(got, row.errors);
    if (!row.errors.empty()) {
      EXPECT_EQ(keys, before) << "nothing taken from a list with errors";
    }
  }
}

}  // namespace
