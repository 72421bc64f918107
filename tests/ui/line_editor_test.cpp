// The line editor driven by key scripts on the scripted console. A script is
// typed text with named keys in braces: "ab{Home}x{Enter}".
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ui/console/scripted_console.h"
#include "ui/screen.h"

namespace {

constexpr int field_column = 11;
constexpr int field_row = 5;
constexpr int field_attribute = 0x70;

struct NamedKey {
  std::string_view name;
  PcKey key;
  unsigned modifiers;
};
constexpr NamedKey named_keys[] = {
    {"Home", PcKey::gray_home, mod_none},  {"End", PcKey::gray_end, mod_none},
    {"Left", PcKey::gray_left, mod_none},  {"Right", PcKey::gray_right, mod_none},
    {"^Left", PcKey::gray_left, mod_ctrl}, {"^Right", PcKey::gray_right, mod_ctrl},
    {"Ins", PcKey::gray_insert, mod_none}, {"Del", PcKey::gray_delete, mod_none},
    {"BS", PcKey::backspace, mod_none},    {"Enter", PcKey::enter, mod_none},
    {"Esc", PcKey::esc, mod_none},         {"Tab", PcKey::tab, mod_none},
};

void add_script(ScriptedConsole& console, std::string_view script) {
  while (!script.empty()) {
    const std::size_t open = script.find('{');
    console.type(script.substr(0, open));
    if (open == std::string_view::npos) {
      return;
    }
    const std::size_t close = script.find('}', open);
    ASSERT_NE(close, std::string_view::npos) << "unclosed key name in " << script;
    const std::string_view name = script.substr(open + 1, close - open - 1);
    bool known = false;
    for (const NamedKey& k : named_keys) {
      if (k.name == name) {
        console.press(k.key, k.modifiers);
        known = true;
      }
    }
    ASSERT_TRUE(known) << "unknown key name {" << name << "}";
    script.remove_prefix(close + 1);
  }
}

// Character bytes of width cells from (column, row), untrimmed; the tests show
// only ASCII there.
std::string cells(const std::array<std::uint8_t, screen_bytes>& screen, int column, int row,
                  int width) {
  std::string text;
  for (int i = 0; i < width; ++i) {
    text +=
        static_cast<char>(screen[static_cast<std::size_t>(((row - 1) * 80 + column - 1 + i) * 2)]);
  }
  return text;
}

std::string hex_key(KeyCode key) {
  char text[8];
  std::snprintf(text, sizeof text, "%04Xh", key);
  return text;
}

// One field: what the caller passes beside the script.
struct Field {
  const char* text = "";
  int length = 5;
  char fill = '.';
  int clear_on_first_key = 0;
  int letter_case = 0;
  const char* allowed = "";
  std::vector<KeyCode> exit_keys = {};
  int lock_status = 0;
};

struct Outcome {
  int status;  // ScriptedConsole::run: -1 returned normally
  KeyCode result;
  std::string buffer;
  int position;       // cursor, from the field's first column
  std::string shown;  // the field's cells on the screen
  std::string attributes;
};

// Runs one edit on the console given (made active here) and reads the result back.
Outcome edit(ScriptedConsole& console, const Field& f, std::string_view script) {
  set_console(console);
  init_video();
  add_script(console, script);
  // Exactly length + 1 bytes, unless the text given is longer.
  std::vector<char> buffer(std::max(std::strlen(f.text), static_cast<std::size_t>(f.length)) + 1);
  std::copy(f.text, f.text + std::strlen(f.text) + 1, buffer.begin());
  Outcome out{};
  out.status = console.run([&] {
    out.result = edit_line(field_column, field_row, f.length, field_attribute, f.fill,
                           f.clear_on_first_key, f.letter_case, buffer.data(), f.allowed,
                           KeyList(f.exit_keys), 5, 7, f.lock_status, 1, 25, 0x0E, 'E');
  });
  out.buffer = buffer.data();
  out.position = console.where_x() - field_column;
  out.shown = cells(console.screen(), field_column, field_row, f.length);
  out.attributes = screen_attributes(console.screen(), field_row)
                       .substr(2 * (field_column - 1), 2 * static_cast<std::size_t>(f.length));
  return out;
}

Outcome edit(const Field& f, std::string_view script) {
  ScriptedConsole console;
  return edit(console, f, script);
}

struct EditCase {
  const char* name;
  Field field;
  const char* script;  // ends with Enter
  const char* buffer;
  int position;
};

// The buffer, the cursor, and the field on the screen showing the buffer.
void check_edits(std::initializer_list<EditCase> cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.name + ", text \"" + c.field.text + "\", script " +
                 c.script);
    const Outcome out = edit(c.field, c.script);
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(hex_key(out.result), hex_key(key_enter));
    EXPECT_EQ(out.buffer, c.buffer);
    EXPECT_EQ(out.position, c.position);
    EXPECT_EQ(out.shown, c.buffer);
    std::string attributes;
    for (std::size_t i = 0; i < std::strlen(c.buffer); ++i) {
      attributes += "70";
    }
    EXPECT_EQ(out.attributes, attributes);
  }
}

}  // namespace

namespace {

TEST(LineEditor, TypingAbHomeXInsertsAtTheFront) {
  ScriptedConsole console;
  const Outcome out = edit(console, {.text = "", .length = 5, .fill = '.'}, "ab{Home}x{Enter}");
  EXPECT_EQ(out.buffer, "xab..");
  EXPECT_EQ(cells(console.screen(), field_column, field_row, 5), "xab..");
  EXPECT_EQ(out.position, 1);
}

TEST(LineEditor, TextOnEntry) {
  check_edits({
      {"empty", {.text = ""}, "{Enter}", ".....", 0},
      {"short text padded, cursor after it", {.text = "ab"}, "{Enter}", "ab...", 2},
      {"full text, cursor on the last", {.text = "abcde"}, "{Enter}", "abcde", 4},
      {"long text cut", {.text = "abcdefgh"}, "{Enter}", "abcde", 4},
      {"clear on first key starts at 0",
       {.text = "ab", .clear_on_first_key = 1},
       "{Enter}",
       "ab...",
       0},
      {"blank fill", {.text = "ab", .fill = ' '}, "{Enter}", "ab   ", 2},
  });
}

TEST(LineEditor, Insert) {
  check_edits({
      {"at the end", {.text = "ab"}, "cd{Enter}", "abcd.", 4},
      {"inside", {.text = "abc"}, "{Home}{Right}x{Enter}", "axbc.", 2},
      {"full field loses its last", {.text = "abcde"}, "{Home}x{Enter}", "xabcd", 1},
      {"at the last position", {.text = "abcd"}, "x{Enter}", "abcdx", 4},
      {"again at the last position", {.text = "abcd"}, "xy{Enter}", "abcdy", 4},
      {"typing past the length", {.text = ""}, "abcdefg{Enter}", "abcdg", 4},
      {"beyond the end gets blanks", {.text = "ab"}, "{Right}x{Enter}", "ab x.", 4},
      {"beyond the end at the last", {.text = "ab"}, "{Right}{Right}x{Enter}", "ab  x", 4},
  });
}

TEST(LineEditor, Overtype) {
  check_edits({
      {"at the end", {.text = "abc"}, "{Ins}x{Enter}", "abcx.", 4},
      {"inside", {.text = "abc"}, "{Ins}{Home}xy{Enter}", "xyc..", 2},
      {"at the last position", {.text = "abcde"}, "{Ins}xy{Enter}", "abcdy", 4},
      {"beyond the end gets blanks", {.text = "ab"}, "{Ins}{Right}x{Enter}", "ab x.", 4},
      {"Ins again inserts", {.text = "abc"}, "{Ins}{Ins}{Home}x{Enter}", "xabc.", 1},
  });
}

TEST(LineEditor, ClearOnFirstKey) {
  const Field f{.text = "abc", .clear_on_first_key = 1};
  check_edits({
      {"typed first", f, "xy{Enter}", "xy...", 2},
      {"Home first", f, "{Home}x{Enter}", "xabc.", 1},
      {"End first", f, "{End}x{Enter}", "abcx.", 4},
      {"Right first", f, "{Right}x{Enter}", "axbc.", 2},
      {"Left first", f, "{Left}x{Enter}", "xabc.", 1},
      {"Del first", f, "{Del}x{Enter}", "xbc..", 1},
      {"Backspace first", f, "{BS}x{Enter}", "xabc.", 1},
      {"Ins leaves the rule", f, "{Ins}x{Enter}", "x....", 1},
      {"Ctrl-Left that cannot move leaves it", f, "{^Left}x{Enter}", "x....", 1},
      {"Ctrl-Right that moves", f, "{^Right}x{Enter}", "abcx.", 4},
  });
}

TEST(LineEditor, WordMovement) {
  // Positions: a0 b1 _2 _3 c4 d5 _6 e7 f8, fill from 9.
  const Field words{.text = "ab  cd ef", .length = 12};
  check_edits({
      {"left from the end", words, "{^Left}{Enter}", "ab  cd ef...", 7},
      {"left over two blanks", words, "{^Left}{^Left}{Enter}", "ab  cd ef...", 4},
      {"left to the start", words, "{^Left}{^Left}{^Left}{Enter}", "ab  cd ef...", 0},
      {"left over fill", words, "{Right}{Right}{^Left}{Enter}", "ab  cd ef...", 7},
      {"left from inside a word", words, "{Left}{^Left}{Enter}", "ab  cd ef...", 7},
      {"right over two blanks", words, "{Home}{^Right}{Enter}", "ab  cd ef...", 4},
      {"right to the last word", words, "{Home}{^Right}{^Right}{Enter}", "ab  cd ef...", 7},
      {"right to the end", words, "{Home}{^Right}{^Right}{^Right}{Enter}", "ab  cd ef...", 9},
      {"right at the end stays", words, "{^Right}{Enter}", "ab  cd ef...", 9},
      {"right in a full field stops on the last",
       {.text = "ab cde", .length = 6},
       "{Home}{^Right}{^Right}{Enter}",
       "ab cde",
       5},
  });
}

TEST(LineEditor, DeleteAndBackspace) {
  const Field f{.text = "abc"};
  check_edits({
      {"Del at the end", f, "{Del}{Enter}", "abc..", 3},
      {"Del inside", f, "{Home}{Del}{Enter}", "bc...", 0},
      {"Del beyond the end", f, "{Right}{Del}{Enter}", "abc..", 4},
      {"Backspace at the end", f, "{BS}{Enter}", "ab...", 2},
      {"Backspace inside", f, "{Left}{BS}{Enter}", "ac...", 1},
      {"Backspace at the start", f, "{Home}{BS}{Enter}", "abc..", 0},
      {"Backspace beyond the end moves only", f, "{Right}{BS}{Enter}", "abc..", 3},
      {"Backspace on the last of a full field", {.text = "abcde"}, "{BS}{Enter}", "abce.", 3},
      {"Del on the last of a full field", {.text = "abcde"}, "{Del}{Enter}", "abcd.", 4},
  });
}

TEST(LineEditor, AllowedCharacters) {
  const Field digits{.text = "12", .allowed = "0123456789"};
  check_edits({
      {"letters ignored", {.allowed = "0123456789"}, "1a2 b3{Enter}", "123..", 3},
      {"Right stops at the end without blanks", digits, "{Right}{Right}3{Enter}", "123..", 3},
      {"blank in the set lets Right pass the end",
       {.text = "12", .allowed = "0123456789 "},
       "{Right}3{Enter}",
       "12 3.",
       4},
      {"lower case passes an upper-case set, stored as typed",
       {.allowed = "AB"},
       "abcAB{Enter}",
       "abAB.",
       4},
  });
}

TEST(LineEditor, CaseConversion) {
  check_edits({
      {"upper", {.letter_case = 1}, "aB1z{Enter}", "AB1Z.", 4},
      {"lower", {.letter_case = -1}, "aB1Z{Enter}", "ab1z.", 4},
      {"none", {.letter_case = 0}, "aB1z{Enter}", "aB1z.", 4},
  });
}

TEST(LineEditor, PercentSignShownAsTyped) {
  check_edits({
      {"insert", {.length = 8}, "%s%d%%{Enter}", "%s%d%%..", 6},
      {"overtype", {.text = "abcdefgh", .length = 8}, "{Ins}{Home}%n%s{Enter}", "%n%sefgh", 4},
  });
}

TEST(LineEditor, ExitKeys) {
  struct ExitCase {
    const char* name;
    Field field;
    const char* script;
    KeyCode result;
    const char* buffer;
  };
  const ExitCase cases[] = {
      {"Enter", {.text = "ab", .exit_keys = {key_home}}, "c{Enter}", key_enter, "abc.."},
      {"Esc", {.text = "ab", .exit_keys = {key_home}}, "c{Esc}", key_esc, "abc.."},
      {"Tab from the list", {.text = "ab", .exit_keys = {key_tab}}, "c{Tab}", key_tab, "abc.."},
      {"an editing key taken over",
       {.text = "ab", .exit_keys = {key_tab, key_home}},
       "c{Home}",
       key_home,
       "abc.."},
      {"compared after case conversion",
       {.letter_case = 1, .exit_keys = {0x1051}},
       "aq",
       0x1051,
       "A...."},
      {"a typed character in the list", {.exit_keys = {0x1E61}}, "ba", 0x1E61, "b...."},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(std::string("case: ") + c.name);
    const Outcome out = edit(c.field, c.script);
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(hex_key(out.result), hex_key(c.result));
    EXPECT_EQ(out.buffer, c.buffer);
    EXPECT_EQ(out.shown, c.buffer);
  }
}

TEST(LineEditor, CursorShapeRestoredAndInsertFromShiftByte) {
  // With lock status, the mode starts from the keyboard's Insert bit.
  for (const bool insert_on : {false, true}) {
    SCOPED_TRACE(insert_on ? "Insert on" : "Insert off");
    ScriptedConsole console;
    console.keyboard().set_shift_flags(insert_on ? shift_insert : 0);
    set_console(console);
    set_cursor_shape(0x20, 0);  // hidden, as the program keeps it
    const Outcome out = edit(console, {.text = "abc", .lock_status = 1}, "{Home}x{Enter}");
    EXPECT_EQ(out.buffer, insert_on ? "xabc." : "xbc..");
    int start = -1, end = -1;
    get_cursor(&start, &end);
    EXPECT_EQ(start, 0x20);
    EXPECT_EQ(end, 0);
  }
}

// A field with no room: keys still end the edit, and nothing outside the
// caller's L + 1 bytes (none for a negative L) is written.
TEST(LineEditor, FieldWithoutRoomWritesNothingOutsideItsBuffer) {
  struct Case {
    int length, clear_on_first_key;
    const char* after;  // the three bytes around the buffer afterwards
  } cases[] = {{0, 0, "#\0#"}, {0, 1, "#\0#"}, {-1, 0, "#x#"}, {-3, 1, "#x#"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + ", clear on first key " +
                 std::to_string(c.clear_on_first_key));
    ScriptedConsole console;
    set_console(console);
    init_video();
    add_script(console, "ab{Home}{End}{Right}{^Right}{^Left}{Del}{BS}{Ins}c{Enter}");
    char area[3] = {'#', 'x', '#'};  // the buffer is the byte in the middle
    KeyCode result = 0;
    EXPECT_EQ(console.run([&] {
      result =
          edit_line(field_column, field_row, c.length, field_attribute, '.', c.clear_on_first_key,
                    0, area + 1, "", KeyList(), 5, 7, 0, 1, 25, 0x0E, 'E');
    }),
              -1);
    EXPECT_EQ(hex_key(result), hex_key(key_enter));
    EXPECT_EQ(std::string(area, 3), std::string(c.after, 3));
  }
}

// The indicator row at every key wait where it changed, once drawn.
std::vector<std::string> indicator_rows(const ScriptedConsole& console) {
  std::vector<std::string> rows;
  for (const ScriptedConsole::Snapshot& s : console.key_waits()) {
    const std::string row = cells(s.screen, 1, 25, 22);
    const bool drawn = row.starts_with("OVR") || row.starts_with("INS");
    if (drawn && (rows.empty() || rows.back() != row)) {
      rows.push_back(row);
    }
  }
  return rows;
}

TEST(LineEditor, LockIndicatorsFollowTheShiftByteBetweenKeys) {
  ScriptedConsole console;
  console.shift_state(shift_caps_lock)
      .shift_state(shift_caps_lock | shift_num_lock)
      .shift_state(shift_scroll_lock | shift_insert);
  const Outcome out = edit(console, {.text = "abc", .lock_status = 1}, "{Home}x{Enter}");
  const std::vector<std::string> expected = {
      "OVR  CAPS             ",
      "OVR  CAPS  NUM        ",
      "INS             SCROLL",
  };
  EXPECT_EQ(indicator_rows(console), expected);
  // The indicator shows the keyboard's Insert state; the editor took its mode
  // from it once, at the start.
  EXPECT_EQ(out.buffer, "xbc..");
  EXPECT_EQ(screen_attributes(console.screen(), 25).substr(0, 6), "0E0E0E");
}

TEST(LineEditor, LockIndicatorsLeaveTheColumnsBetweenFields) {
  ScriptedConsole console;
  set_console(console);
  init_video();
  print_at(1, 25, 0x07, 22, '#', "%s", "");
  console.keyboard().set_shift_flags(0xF0);
  show_lock_status(1, 25, 0x0E);
  EXPECT_EQ(cells(console.screen(), 1, 25, 22), "INS##CAPS##NUM##SCROLL");
  console.keyboard().set_shift_flags(0x00);
  show_lock_status(1, 25, 0x0E);
  EXPECT_EQ(cells(console.screen(), 1, 25, 22), "OVR##    ##   ##      ");
}

}  // namespace
