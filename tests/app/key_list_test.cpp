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
  std::string text = format_key_list(factory_keys, 'N');
  const std::string old = line_of(text, number + 3) + "\n";  // three header lines
  text.replace(text.find(old), old.size(), line + "\n");
  return text;
}

std::vector<std::pair<int, std::string>> errors_of(const ParsedKeyList& list) {
  std::vector<std::pair<int, std::string>> errors;
  for (const ListError& error : list.errors) {
    errors.emplace_back(error.line, error.what);
  }
  return errors;
}

TEST(KeyList, ListedKeysReadBackTheSame) {
  KeyAssignments keys = factory_keys;
  keys[0] = 0x0082;  // é with Alt and the keypad: scan 0
  keys[1] = 0x0423;  // '#', which starts a comment
  keys[2] = 0x6200;  // Ctl∙F5, kept by DOSBox
  keys[3] = 0x2794;  // German ö: a PC key's scan with another character
  keys[4] = 0x1A81;  // "Unknown: S:26  A:129"
  keys[5] = 0x8C00;  // Alt+F12, on an enhanced keyboard
  const std::string text = format_key_list(keys, 'E');
  EXPECT_EQ(line_of(text, 2), "keyboard  Enhanced");
  EXPECT_EQ(line_of(text, 6),
            "   3  6200  Ctl∙F5       Move files  # DOSBox keeps this key by default");
  EXPECT_EQ(line_of(text, 4), "   1  0082  é            Change file attributes");
  EXPECT_EQ(line_of(text, 23),
            "  20  3920  Space        Swap file pointer to opposite window (or DOS shell)");
  const ParsedKeyList read = parse_key_list(text, 'N');
  EXPECT_EQ(errors_of(read), (std::vector<std::pair<int, std::string>>{}));
  EXPECT_EQ(read.keys, keys);
  EXPECT_EQ(read.keyboard_type, 'E');
  // A code with no name at all still has its line.
  keys[0] = 0x0000;
  EXPECT_EQ(line_of(format_key_list(keys, 'N'), 4),
            "   1  0000               Change file attributes");
  // A type byte the file manager does not know says no type.
  EXPECT_EQ(line_of(format_key_list(keys, 'X'), 2), "# No  Code  Key          Command");
}

TEST(KeyList, OnlyNumberAndCodeCount) {
  std::string text = "\xEF\xBB\xBF# a list kept by hand\r\n\n";
  for (std::size_t i = command_count; i > 0; --i) {  // any order
    char line[64];
    std::snprintf(line, sizeof line, "\t%02zu 0x%x  whatever name and text # note\r\n", i,
                  factory_keys[i - 1]);
    text += line;
  }
  const ParsedKeyList read = parse_key_list(text, 'N');
  EXPECT_EQ(errors_of(read), (std::vector<std::pair<int, std::string>>{}));
  EXPECT_EQ(read.keys, factory_keys);
  EXPECT_EQ(read.keyboard_type, std::nullopt);
}

TEST(KeyList, EveryMistakeIsToldWithItsLine) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<int, std::string>> errors;
  } cases[] = {
      {"reserved key",
       factory_list_with(6, "6 4B00 Left"),
       {{9, "command 6: Left (4B00) is a pre-defined key and cannot be used"}}},
      {"duplicate",
       factory_list_with(7, "7 1E41"),
       {{10, "command 7: A (1E41) is given to command 1 too (line 4): no duplicates allowed"}}},
      {"command twice",
       factory_list_with(7, "5 2247"),
       {{10, "command 5 is given again (first on line 8)"},
        {0, "no line for command 7: the list needs all 26"}}},
      {"bad number",
       factory_list_with(26, "27 7700"),
       {{29, "'27' is no command number (1 to 26)"},
        {0, "no line for command 26: the list needs all 26"}}},
      {"no code", factory_list_with(2, "2"), {{5, "command 2: no key code"}}},
      {"code too long",
       factory_list_with(2, "2 12345"),
       {{5, "command 2: '12345' is no key code (hex, 0000 to FFFF)"}}},
      {"code not hex",
       factory_list_with(2, "2 G1"),
       {{5, "command 2: 'G1' is no key code (hex, 0000 to FFFF)"}}},
      {"one hex digit", factory_list_with(2, "2 C"), {}},  // 000C: Alt with keypad 1 2
      {"empty", "", {{0, "no line for command 1-26: the list needs all 26"}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ParsedKeyList list = parse_key_list(row.text, 'N');
    EXPECT_EQ(errors_of(list), row.errors);
    if (!row.errors.empty()) {
      EXPECT_EQ(list.keys, KeyAssignments{}) << "nothing taken from a list with errors";
    }
  }
}

// A list holds only what the dialogue could have stored: the code is read as
// get_key and the case rule would hand it over before the reserved and
// duplicate checks, and a code no keystroke gives is refused.
TEST(KeyList, KeysAreHeldInTheFormTheDialogueStores) {
  const struct {
    const char* name;
    std::string line;  // in place of command 1's, or of command 26's (number 26)
    std::vector<std::pair<int, std::string>> errors;
  } cases[] = {
      {"gray Up is Up",
       "1 48E0",
       {{4, "command 1: Up (48E0, read as 4800) is a pre-defined key and cannot be used"}}},
      {"gray Ins beside Ins",
       "26 52E0",
       {{29,
         "command 26: Ins (52E0, read as 5200) is given to command 19 too (line 22): "
         "no duplicates allowed"}}},
      {"pad + beside +",
       "26 4E2B",
       {{29,
         "command 26: + (4E2B, read as 0D2B) is given to command 23 too (line 26): "
         "no duplicates allowed"}}},
      {"pad Enter beside Enter",
       "26 E00D",
       {{29,
         "command 26: Enter (E00D, read as 1C0D) is given to command 21 too (line 24): "
         "no duplicates allowed"}}},
      {"c beside C",
       "26 2E63",
       {{29,
         "command 26: C (2E63, read as 2E43) is given to command 2 too (line 5): "
         "no duplicates allowed"}}},
      {"no key", "1 0000", {{4, "command 1: 0000 is no keystroke's code"}}},
      {"alpha composed",
       "1 00E0",
       {{4, "command 1: 00E0 reads as 0000, which is no keystroke's code"}}},
      {"no such scan code", "1 FFFF", {{4, "command 1: FFFF: no PC key has scan code FF"}}},
      {"gray character on a key with no gray twin",
       "1 1EE0",
       {{4,
         "command 1: 1EE0: character E0 marks a gray key, and scan code 1E has no gray "
         "twin"}}},
      {"a key that stores nothing", "1 1D00", {{4, "command 1: no keystroke gives 1D00"}}},
      {"an enhanced key on a Normal keyboard",
       "1 8C00",
       {{4, "command 1: Alt∙F12 (8C00) is no key of a Normal keyboard"}}},
      {"a layout's character on a PC key", "1 2794", {}},
      {"a dead key's accent on F12", "1 585E", {}},
      {"Pad / as 10h reads it", "1 E02F", {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const int number = row.line.starts_with("26 ") ? 26 : 1;
    const ParsedKeyList list = parse_key_list(factory_list_with(number, row.line), 'E');
    EXPECT_EQ(errors_of(list), row.errors);
  }
  // A file written by the dialogue lists the stored form, which reads back
  // as itself; a listed letter in lower case is taken as the dialogue takes it.
  const ParsedKeyList lower = parse_key_list(factory_list_with(1, "1 1E61"), 'N');
  EXPECT_EQ(errors_of(lower), (std::vector<std::pair<int, std::string>>{}));
  EXPECT_EQ(lower.keys[0], 0x1E41);
}

// The keyboard type: the list's line, wherever it stands; else the target's.
TEST(KeyList, KeysAreHeldAgainstTheKeyboardType) {
  std::string keys_only = factory_list_with(1, "1 8C00");
  keys_only.erase(keys_only.find("keyboard  Normal\n"), 17);
  const struct {
    const char* name;
    std::string text;
    char target;
    std::optional<char> listed;
    std::vector<std::pair<int, std::string>> errors;
  } cases[] = {
      {"the target's", keys_only, 'E', std::nullopt, {}},
      {"the target's, Normal",
       keys_only,
       'N',
       std::nullopt,
       {{3, "command 1: Alt∙F12 (8C00) is no key of a Normal keyboard"}}},
      {"a type byte the file manager does not know reads as Normal",
       keys_only,
       'X',
       std::nullopt,
       {{3, "command 1: Alt∙F12 (8C00) is no key of a Normal keyboard"}}},
      {"the list's, first", "keyboard Enhanced\n" + keys_only, 'N', 'E', {}},
      {"the list's, last, over a mistake told before it",
       keys_only + "7 C\nKEYBOARD n\n",
       'E',
       'N',
       {{3, "command 1: Alt∙F12 (8C00) is no key of a Normal keyboard"},
        {29, "command 7 is given again (first on line 9)"}}},
      {"twice",
       "keyboard e\n" + keys_only + "Keyboard E\n",
       'N',
       'E',
       {{30, "the keyboard type is given again (first on line 1)"}}},
      {"no type",
       "keyboard # to be seen\n" + keys_only,
       'E',
       std::nullopt,
       {{1, "keyboard: no type (Normal or Enhanced)"}}},
      {"not a type",
       "keyboard \x1b[2J" + std::string(100, 'x') + "\n" + keys_only,
       'E',
       std::nullopt,
       {{1,
         "'\\x1B[2Jxxxxxxxxxxxxxxxxxxxxxx...xxxxxxxxxxxxxxxxxxxxxxxxxxxx' is no "
         "keyboard type (Normal or Enhanced)"}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ParsedKeyList list = parse_key_list(row.text, row.target);
    EXPECT_EQ(errors_of(list), row.errors);
    EXPECT_EQ(list.keyboard_type, row.listed);
  }
}

// However long or wrong a text, what is told stays short.
TEST(KeyList, HostileTextIsToldBriefly) {
  std::string many;
  for (int i = 0; i < 1000; ++i) {
    many += "x\n";
  }
  const ParsedKeyList flood = parse_key_list(many, 'N');
  ASSERT_EQ(flood.errors.size(), max_told_list_errors);
  EXPECT_EQ(flood.errors.back(), (ListError{20, "'x' is no command number (1 to 26)"}));
  EXPECT_EQ(flood.untold_errors, 1000u - 20u + 1u) << "and the missing commands";

  const std::string long_line(max_list_line_bytes + 1, '1');
  const ParsedKeyList too_long = parse_key_list(factory_list_with(3, long_line), 'N');
  EXPECT_EQ(errors_of(too_long),
            (std::vector<std::pair<int, std::string>>{
                {6, "more than 4096 bytes in one line: this is no key list"}}));
  EXPECT_EQ(too_long.untold_errors, 0u);
  const ParsedKeyList longest =
      parse_key_list(factory_list_with(3, "3 2F56 " + std::string(4089, '#')), 'N');
  EXPECT_EQ(errors_of(longest), (std::vector<std::pair<int, std::string>>{}));
}

}  // namespace
