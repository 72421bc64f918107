// The definition dialogue as key scripts on the scripted console: the screens
// seen at key waits, the assignments, the file written and the exit status.
#include "app/dialogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/emulator_keys.h"
#include "config/config.h"
#include "config/file_io.h"
#include "tests/golden.h"
#include "ui/console/scripted_console.h"

namespace {

namespace fs = std::filesystem;
using Screen = std::array<std::uint8_t, screen_bytes>;

// Key waits before the command list's first: the help screen and the
// keyboard type screen.
constexpr std::size_t help_wait = 0;
constexpr std::size_t type_wait = 1;
constexpr std::size_t list_wait = 2;

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

// The list row that carries the selection bar, or 0.
int bar_row(const Screen& screen) {
  for (int row = 5; row <= 19; ++row) {
    if (screen_attributes(screen, row) == repeated("70", 80)) {
      return row;
    }
  }
  return 0;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing shown on the row: blank glyphs on a black background.
bool blank_row(const Screen& screen, int row) {
  for (int column = 0; column < screen_columns; ++column) {
    const std::size_t i = static_cast<std::size_t>((row - 1) * screen_columns + column) * 2;
    if ((screen[i] != ' ' && screen[i] != 0) || (screen[i + 1] & 0x70) != 0) {
      return false;
    }
  }
  return true;
}

// An 80 x 24 terminal shows the screen with row 24, or else row 21, left
// out: the dialogue keeps row 24 blank on every screen, and row 21 on every
// screen but the help screen, whose text runs through it.
void expect_rows_kept_free(const ScriptedConsole& console) {
  const auto& waits = console.key_waits();
  for (std::size_t i = 0; i < waits.size(); ++i) {
    const Screen& screen = waits[i].screen;
    EXPECT_TRUE(blank_row(screen, 24)) << "key wait " << i << ": " << screen_row(screen, 24);
    if (screen_row(screen, 25) != "Press any key to continue...") {
      EXPECT_TRUE(blank_row(screen, 21)) << "key wait " << i << ": " << screen_row(screen, 21);
    }
  }
}

class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qmnkeys-dialogue-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    program_ = (dir_ / "qmnkeys").string();
  }
  void TearDown() override {
    file_io() = system_file_io();
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Runs the dialogue on console with argv[0] = program_; the exit status, or
  // -2 when the script ran out.
  int run(ScriptedConsole& console) {
    set_console(console);
    std::vector<char> path(program_.begin(), program_.end());
    path.push_back('\0');
    char* argv[] = {path.data(), nullptr};
    int status = -1;
    const int ended = console.run([&] {
      if (named_.empty()) {
        status = run_dialogue(1, argv);
        return;
      }
      std::string error;
      status = run_dialogue(locate_config(program_.c_str(), named_.c_str(), error));
    });
    expect_rows_kept_free(console);
    return ended == -1 ? status : ended;
  }

  // Past the help screen and the keyboard type screen (standard keyboard).
  static ScriptedConsole& to_list(ScriptedConsole& console) {
    return console.press(PcKey::space).press(PcKey::enter);
  }

  fs::path config_file() const { return dir_ / "QMN.CFG"; }

  // A run from factory settings to F1 Y: the file it wrote.
  std::vector<std::uint8_t> save_factory_file() {
    ScriptedConsole saving;
    to_list(saving).press(PcKey::f1).type("y");
    EXPECT_EQ(run(saving), 0);
    return read_file(config_file());
  }

  fs::path dir_;
  std::string program_;
  std::string named_;  // the file the command line names, if any
};

const Screen& wait(const ScriptedConsole& console, std::size_t index) {
  return console.key_waits().at(index).screen;
}

std::size_t count_events(const ScriptedConsole& console, const std::string& event) {
  const auto& events = console.events();
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

}  // namespace

namespace {

// A full screen as text: the 25 rows as CP437 glyphs (trailing blanks cut),
// a blank line, then the 25 rows of attributes as hex.
std::string screen_picture(const Screen& screen) {
  std::string text = screen_text(screen) + "\n";
  for (int row = 1; row <= screen_rows; ++row) {
    text += screen_attributes(screen, row) + "\n";
  }
  return text;
}

void expect_golden(const Screen& screen, const std::string& name) {
  ::expect_golden(screen_picture(screen), name);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

std::string rule(int columns) {
  return repeated("─", columns);
}

const char* const prompt_1_row_22 =
    "Use ↑↓ to scroll through key definitions, press Enter to change item.";
const char* const prompt_1_row_23 =
    "Press F1 when satisfied with changes.  F2 sets defaults.  Esc aborts.";
const char* const save_question = "Do you wish to save your changes (y/n) ?";

}  // namespace

TEST_F(DialogueTest, HelpTypeAndListScreensMatchGoldenFiles) {
  ScriptedConsole console;
  to_list(console).press(PcKey::esc);
  ASSERT_EQ(run(console), 2);
  expect_golden(wait(console, help_wait), "dialogue_help.txt");
  expect_golden(wait(console, type_wait), "dialogue_keyboard_type.txt");
  expect_golden(wait(console, list_wait), "dialogue_list.txt");
  EXPECT_TRUE(console.key_waits().at(list_wait).cursor_hidden);
}

TEST_F(DialogueTest, CapturedKeyIsSavedAndTheRunEndsComplete) {
  ScriptedConsole console;
  console.set_cursor_type(5, 7);
  to_list(console).press(PcKey::enter).press(PcKey::f5).press(PcKey::f1).type("y");
  ASSERT_EQ(run(console), 0);

  const Screen& capture = wait(console, list_wait + 1);
  EXPECT_EQ(screen_row(capture, 22),
            "Press desired key to active this command. Escape for no change");
  EXPECT_EQ(screen_attributes(capture, 5).substr(68 * 2, 22), repeated("F0", 11));
  const Screen& stored = wait(console, list_wait + 2);
  EXPECT_EQ(screen_row(stored, 5), "Change file attributes" + std::string(46, ' ') + "F5");
  EXPECT_EQ(bar_row(stored), 6);
  EXPECT_EQ(screen_row(wait(console, list_wait + 3), 22), save_question);
  EXPECT_EQ(count_events(console, "tone 500"), 1u);

  const std::vector<std::uint8_t> file = read_file(config_file());
  ASSERT_EQ(file.size(), 140u);
  EXPECT_EQ(file[77], 0x00);
  EXPECT_EQ(file[78], 0x3F);
  EXPECT_EQ(file[31], 'N');

  EXPECT_EQ(screen_row(console.screen(), 1), "Quillmarten ≡ Keyboard definition program complete.");
  EXPECT_EQ(screen_row(console.screen(), 2), repeated("═", 80));
  for (int row = 3; row <= 25; ++row) {
    EXPECT_EQ(screen_row(console.screen(), row), "") << "row " << row;
  }
  EXPECT_EQ(console.text_info().cursor_x, 1);
  EXPECT_EQ(console.text_info().cursor_y, 3);
  std::uint8_t start = 0, end = 0;
  console.cursor_type(start, end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 7);
}

// 'a' is upper-cased before it is shown or stored, so it clashes with the
// factory A of command 0 at F1; once the clash is gone F1 asks.
TEST_F(DialogueTest, CaseRuleAndTheClashAtF1) {
  ScriptedConsole console;
  to_list(console)
      .type("a")
      .press(PcKey::gray_down)
      .press(PcKey::enter)
      .type("a")
      .press(PcKey::f1)
      .press(PcKey::gray_up)
      .press(PcKey::enter)
      .type("c")
      .press(PcKey::f1)
      .type("n");
  ASSERT_EQ(run(console), 0);

  EXPECT_EQ(screen_row(wait(console, list_wait + 1), 25),
            "A            Scan:30  (0x1e)   Ascii:65  (0x41)");
  const Screen& clash = wait(console, list_wait + 5);
  EXPECT_EQ(screen_row(clash, 25), "Conflicting commands: No duplicates allowed.");
  EXPECT_EQ(screen_attributes(clash, 25).substr(0, 2), "0E");
  EXPECT_EQ(screen_row(clash, 22), prompt_1_row_22) << "no question after a clash";
  EXPECT_EQ(count_events(console, "bell"), 1u);
  EXPECT_EQ(screen_row(wait(console, list_wait + 9), 22), save_question);
  EXPECT_EQ(key_assignments[1], 0x2E43);
  EXPECT_FALSE(fs::exists(config_file())) << "N writes nothing";
}

TEST_F(DialogueTest, ReservedKeysAreRefusedAndEscKeepsTheOldKey) {
  struct Reserved {
    PcKey key;
    const char* name;
  };
  const Reserved reserved[] = {
      {PcKey::gray_right, "Right"},
      {PcKey::gray_left, "Left"},
      {PcKey::gray_up, "Up"},
      {PcKey::gray_down, "Down"},
      {PcKey::gray_page_up, "PgUp"},
      {PcKey::gray_page_down, "PgDn"},
      {PcKey::gray_home, "Home"},
      {PcKey::gray_end, "End"},
      {PcKey::f1, "F1"},
      {PcKey::f2, "F2"},
  };
  ScriptedConsole console;
  to_list(console).press(PcKey::enter);
  for (const Reserved& r : reserved) {
    console.press(r.key);
  }
  console.press(PcKey::esc).press(PcKey::esc);
  ASSERT_EQ(run(console), 2);

  for (std::size_t i = 0; i < std::size(reserved); ++i) {
    SCOPED_TRACE(reserved[i].name);
    const Screen& screen = wait(console, list_wait + 2 + i);
    EXPECT_EQ(screen_row(screen, 25),
              std::string(reserved[i].name) + " ≡ is a pre-defined key and cannot be used.");
    EXPECT_EQ(screen_attributes(screen, 25).substr(0, 2), "0E");
  }
  EXPECT_EQ(count_events(console, "bell"), std::size(reserved));
  const Screen& after = wait(console, list_wait + 2 + std::size(reserved));
  EXPECT_EQ(bar_row(after), 5);
  EXPECT_EQ(screen_row(after, 5), "Change file attributes" + std::string(46, ' ') + "A");
  EXPECT_EQ(screen_row(after, 22), prompt_1_row_22);
  EXPECT_EQ(key_assignments, factory_keys);
}

// Keys DOSBox keeps for itself get a note after the key information line;
// they can still be chosen.
TEST_F(DialogueTest, KeysAnEmulatorKeepsAreNotedOnRow25) {
  ScriptedConsole console;
  to_list(console)
      .press(PcKey::f5, mod_ctrl)
      .press(PcKey::f5, mod_alt)
      .press(PcKey::enter)
      .press(PcKey::f9, mod_ctrl)
      .press(PcKey::esc);
  ASSERT_EQ(run(console), 2);
  EXPECT_EQ(screen_row(wait(console, list_wait + 1), 25),
            "Ctl∙F5       Scan:98  (0x62)   Ascii:0   (0x00) DOSBox keeps this key by default");
  EXPECT_EQ(screen_attributes(wait(console, list_wait + 1), 25), repeated("07", 80));
  EXPECT_EQ(screen_row(wait(console, list_wait + 2), 25),
            "Alt∙F5       Scan:108 (0x6c)   Ascii:0   (0x00)");
  EXPECT_EQ(screen_row(wait(console, list_wait + 4), 25),
            "Ctl∙F9       Scan:102 (0x66)   Ascii:0   (0x00) DOSBox keeps this key by default")
      << "told where the key is chosen, too";
  EXPECT_EQ(key_assignments[0], 0x6600) << "Ctrl+F9 is taken all the same";
}

// A host that keeps a key for itself (a browser its tab keys) says so on row
// 25, in place of the emulator's note.
TEST_F(DialogueTest, KeysTheHostKeepsAreNotedOnRow25) {
  struct KeepingConsole : ScriptedConsole {
    std::string host_key_note(KeyCode key) const override {
      return (key == 0x1117 || key == 0x6200) ? "The browser keeps this key" : "";
    }
  } console;
  to_list(console).press(PcKey::w, mod_ctrl).press(PcKey::f5, mod_ctrl).press(PcKey::esc);
  ASSERT_EQ(run(console), 2);
  EXPECT_EQ(screen_row(wait(console, list_wait + 1), 25),
            "Ctl∙W        Scan:17  (0x11)   Ascii:23  (0x17) The browser keeps this key");
  EXPECT_EQ(screen_row(wait(console, list_wait + 2), 25),
            "Ctl∙F5       Scan:98  (0x62)   Ascii:0   (0x00) The browser keeps this key")
      << "the host's note before the emulator's";
}

// A mapper file that moved a handler: its new key is noted with the
// handler's name, at the list and at the capture, and the key it left is free.
TEST_F(DialogueTest, KeysFromTheEmulatorsMapperAreNotedWithTheirHandler) {
  use_emulator_keys({{0x6A00, "shutdown"}});  // Alt+F3, moved from Ctrl+F9
  ScriptedConsole console;
  to_list(console)
      .press(PcKey::f3, mod_alt)
      .press(PcKey::f9, mod_ctrl)
      .press(PcKey::enter)
      .press(PcKey::f3, mod_alt)
      .press(PcKey::esc);
  const int status = run(console);
  use_emulator_keys({default_emulator_keys().begin(), default_emulator_keys().end()});
  ASSERT_EQ(status, 2);
  EXPECT_EQ(screen_row(wait(console, list_wait + 1), 25),
            "Alt∙F3       Scan:106 (0x6a)   Ascii:0   (0x00) DOSBox keeps it for shutdown");
  EXPECT_EQ(screen_row(wait(console, list_wait + 2), 25),
            "Ctl∙F9       Scan:102 (0x66)   Ascii:0   (0x00)")
      << "the key it moved from is free";
  EXPECT_EQ(screen_row(wait(console, list_wait + 4), 25),
            "Alt∙F3       Scan:106 (0x6a)   Ascii:0   (0x00) DOSBox keeps it for shutdown")
      << "told where the key is chosen, too";
}

// 14 moves bring the bar to row 19; 11 more scroll until row 19 shows the
// last command; back up, row 5 scrolls until the first command is back.
TEST_F(DialogueTest, WindowScrollsAtItsEdges) {
  ScriptedConsole console;
  to_list(console);
  for (int i = 0; i < 26; ++i) {
    console.press(PcKey::gray_down);
  }
  for (int i = 0; i < 26; ++i) {
    console.press(PcKey::gray_up);
  }
  console.press(PcKey::esc);
  ASSERT_EQ(run(console), 2);

  struct Expected {
    std::size_t moves;
    int bar;
    int first_shown;  // the command on row 5
  };
  const Expected expected[] = {
      {14, 19, 0},  {15, 19, 1}, {25, 19, 11}, {26, 19, 11},  // the 26th Down does nothing
      {27, 18, 11}, {40, 5, 11}, {41, 5, 10},  {51, 5, 0},   {52, 5, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE("after " + std::to_string(e.moves) + " moves");
    const Screen& screen = wait(console, list_wait + e.moves);
    EXPECT_EQ(bar_row(screen), e.bar);
    for (int row = 5; row <= 19; ++row) {
      const int command = e.first_shown + row - 5;
      EXPECT_EQ(screen_row(screen, row).substr(0, 68), padded(command_text(command), 68))
          << "row " << row;
    }
  }
  EXPECT_EQ(screen_text(wait(console, list_wait + 25)), screen_text(wait(console, list_wait + 26)));
}

TEST_F(DialogueTest, F2WhileScrolledShowsTheFirstPageWithFactoryKeys) {
  ScriptedConsole console;
  to_list(console);
  for (int i = 0; i < 20; ++i) {
    console.press(PcKey::gray_down);
  }
  console.press(PcKey::enter).type("x").press(PcKey::f2).press(PcKey::esc);
  ASSERT_EQ(run(console), 2);

  const Screen& first = wait(console, list_wait);
  const Screen& after_f2 = wait(console, list_wait + 23);
  EXPECT_EQ(screen_text(after_f2, 1, 24), screen_text(first, 1, 24));
  EXPECT_EQ(screen_row(after_f2, 25), "F2           Scan:60  (0x3c)   Ascii:0   (0x00)");
  EXPECT_EQ(key_assignments, factory_keys);
  EXPECT_FALSE(fs::exists(config_file()));
}

// The save question takes Y, N and Esc only; Esc goes back to the list.
TEST_F(DialogueTest, SaveQuestionIgnoresOtherKeysAndEscReturnsToTheList) {
  ScriptedConsole console;
  to_list(console)
      .press(PcKey::f1)
      .press(PcKey::esc)
      .press(PcKey::f1)
      .type("x")
      .press(PcKey::y, mod_alt)
      .press(PcKey::f5)
      .type("n");
  ASSERT_EQ(run(console), 0);

  const Screen& back = wait(console, list_wait + 2);
  EXPECT_EQ(screen_row(back, 22), prompt_1_row_22);
  EXPECT_EQ(screen_row(back, 23), prompt_1_row_23);
  const Screen& asked = wait(console, list_wait + 3);
  EXPECT_EQ(screen_row(asked, 22), save_question);
  for (std::size_t ignored = 4; ignored <= 6; ++ignored) {
    EXPECT_EQ(screen_text(wait(console, list_wait + ignored)), screen_text(asked))
        << "key " << ignored - 3 << " after F1";
  }
  EXPECT_EQ(count_events(console, "tone 500"), 2u);
  EXPECT_FALSE(fs::exists(config_file()));
  EXPECT_EQ(screen_row(console.screen(), 1), "Quillmarten ≡ Keyboard definition program complete.");
}

TEST_F(DialogueTest, EndingWithoutSavingLeavesTheFileUntouched) {
  struct Ending {
    const char* name;
    std::vector<PcKey> keys;  // after a change to the first command
    int status;
    const char* closing;
  };
  const Ending endings[] = {
      {"Esc", {PcKey::esc}, 2, "Quillmarten ≡ Keyboard definition program Aborted."},
      {"F1 N", {PcKey::f1, PcKey::n}, 0, "Quillmarten ≡ Keyboard definition program complete."},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    const std::vector<std::uint8_t> before = save_factory_file();

    ScriptedConsole console;
    to_list(console).press(PcKey::enter).press(PcKey::f6);
    for (PcKey key : ending.keys) {
      console.press(key);
    }
    EXPECT_EQ(run(console), ending.status);
    EXPECT_EQ(key_assignments[0], 0x4000) << "the change was made";
    EXPECT_EQ(read_file(config_file()), before);
    EXPECT_EQ(screen_row(console.screen(), 1), ending.closing);
  }
}

TEST_F(DialogueTest, KeyboardTypeScreenKeys) {
  struct Choice {
    const char* name;
    std::vector<std::pair<PcKey, unsigned>> keys;
    char type;
  };
  const Choice choices[] = {
      {"x and F5 change nothing", {{PcKey::x, mod_none}, {PcKey::f5, mod_none}}, 'N'},
      {"Right", {{PcKey::gray_right, mod_none}}, 'E'},
      {"Right then Left", {{PcKey::gray_right, mod_none}, {PcKey::gray_left, mod_none}}, 'N'},
      {"Right twice does not toggle", {{PcKey::pad_6, mod_none}, {PcKey::pad_6, mod_none}}, 'E'},
      {"e", {{PcKey::e, mod_none}}, 'E'},
      {"Shift+E then n", {{PcKey::e, mod_shift}, {PcKey::n, mod_none}}, 'N'},
  };
  for (const Choice& choice : choices) {
    SCOPED_TRACE(choice.name);
    ScriptedConsole console;
    console.press(PcKey::space);
    for (const auto& [key, modifiers] : choice.keys) {
      console.press(key, modifiers);
    }
    console.press(PcKey::enter).press(PcKey::f1).type("y");
    ASSERT_EQ(run(console), 0);

    const bool enhanced = choice.type == 'E';
    const Screen& chosen = wait(console, type_wait + choice.keys.size());
    EXPECT_EQ(screen_attributes(chosen, 6).substr(0, 12), repeated(enhanced ? "07" : "70", 6));
    EXPECT_EQ(screen_attributes(chosen, 6).substr(18, 16), repeated(enhanced ? "70" : "07", 8));
    EXPECT_EQ(screen_row(chosen, 8),
              enhanced ? "Using enhanced (101 key) keyboard." : "Using standard PC keyboard.");
    const Screen& list = wait(console, type_wait + choice.keys.size() + 1);
    EXPECT_EQ(screen_row(list, 20), enhanced ? rule(59) + " Enhanced Keyboard " + rule(2)
                                             : rule(59) + " Normal PC Keyboard " + rule(1));
    const std::vector<std::uint8_t> file = read_file(config_file());
    ASSERT_EQ(file.size(), 140u);
    EXPECT_EQ(file[31], choice.type);
  }
}

// The type in the file is shown on entry; one the program does not know is
// shown, used and saved as the standard keyboard it reads like.
TEST_F(DialogueTest, KeyboardTypeFromTheFile) {
  struct FromFile {
    std::uint8_t in_file;
    const char* highlighted_attributes;  // row 6, "Normal" then "Enhanced"
    char saved;
  };
  const FromFile cases[] = {
      {'E',
       "070707070707"
       "070707"
       "7070707070707070",
       'E'},
      {'N',
       "707070707070"
       "070707"
       "0707070707070707",
       'N'},
      {'Q',
       "707070707070"
       "070707"
       "0707070707070707",
       'N'},
  };
  for (const FromFile& c : cases) {
    SCOPED_TRACE(std::string("type ") + static_cast<char>(c.in_file));
    std::vector<std::uint8_t> file = save_factory_file();
    ASSERT_EQ(file.size(), 140u);
    file[31] = c.in_file;
    std::ofstream(config_file(), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));

    ScriptedConsole console;
    to_list(console).press(PcKey::f1).type("y");
    ASSERT_EQ(run(console), 0);
    EXPECT_EQ(screen_attributes(wait(console, type_wait), 6).substr(0, 34),
              c.highlighted_attributes);
    EXPECT_EQ(read_file(config_file())[31], c.saved);
  }
}

// Keys from the file are shown and kept as they are: no case rule, no reserved
// check. A duplicate among them blocks F1 until one side gets another key;
// Enter may be given to the last command, where the bar then stays.
TEST_F(DialogueTest, KeysFromTheFileAreKeptAsTheyAre) {
  std::vector<std::uint8_t> file = save_factory_file();
  ASSERT_EQ(file.size(), 140u);
  const auto set_key = [&file](std::size_t command, KeyCode key) {
    file[77 + 2 * command] = static_cast<std::uint8_t>(key & 0xFF);
    file[78 + 2 * command] = static_cast<std::uint8_t>(key >> 8);
  };
  set_key(0, 0x1E61);   // 'a', not the A of command 2
  set_key(1, key_up);   // reserved
  set_key(2, 0x1E41);   // A
  set_key(3, 0x2247);   // G, as command 4 has
  set_key(20, 0x2C5A);  // Z, so Enter is free
  std::ofstream(config_file(), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  ScriptedConsole console;
  to_list(console).press(PcKey::f1);
  for (int i = 0; i < 3; ++i) {
    console.press(PcKey::gray_down);
  }
  console.press(PcKey::enter).type("q");
  for (int i = 0; i < 22; ++i) {  // to the last command, and one more
    console.press(PcKey::gray_down);
  }
  console.press(PcKey::enter).press(PcKey::enter).press(PcKey::f1).type("y");
  ASSERT_EQ(run(console), 0);

  const Screen& list = wait(console, list_wait);
  EXPECT_EQ(screen_row(list, 5), "Change file attributes" + std::string(46, ' ') + "a");
  EXPECT_EQ(screen_row(list, 6), "Copy files and directories" + std::string(42, ' ') + "Up");
  EXPECT_EQ(screen_row(list, 7), "Move files" + std::string(58, ' ') + "A");
  EXPECT_EQ(screen_row(wait(console, list_wait + 1), 25),
            "Conflicting commands: No duplicates allowed.");
  const Screen& last = wait(console, list_wait + 30);
  EXPECT_EQ(bar_row(last), 19);
  EXPECT_EQ(screen_row(last, 19),
            "Get root directory in current window" + std::string(32, ' ') + "Enter");
  EXPECT_EQ(screen_row(wait(console, list_wait + 31), 22), save_question);

  const std::vector<std::uint8_t> saved = read_file(config_file());
  ASSERT_EQ(saved.size(), 140u);
  const auto saved_key = [&saved](std::size_t command) {
    return static_cast<KeyCode>(saved[77 + 2 * command] | saved[78 + 2 * command] << 8);
  };
  EXPECT_EQ(saved_key(0), 0x1E61);
  EXPECT_EQ(saved_key(1), 0x4800);
  EXPECT_EQ(saved_key(2), 0x1E41);
  EXPECT_EQ(saved_key(3), 0x1051);
  EXPECT_EQ(saved_key(25), 0x1C0D);
}

// A save that fails is told on row 25 and the list stays, so F1 can be tried
// again or Esc pressed; "complete." is never shown for it.
TEST_F(DialogueTest, FailedSaveIsToldAndTheListStays) {
  struct Failure {
    const char* name;
    std::string file;  // in the directory
    bool named;        // given as FILE, not found beside the program
    void (*prepare)(const fs::path& config);
    const char* message;
  };
  const auto read_only = [](const fs::path& config) {
    std::ofstream{config};
    fs::permissions(config, fs::perms::owner_read | fs::perms::group_read);
  };
  const Failure failures[] = {
      {"read-only file", "QMN.CFG", false, read_only, "Could not save QMN.CFG: Permission denied"},
      {"directory in the way", "QMN.CFG", false,
       [](const fs::path& config) { fs::create_directory(config); },
       "Could not save QMN.CFG: Is a directory"},
      {"read-only file in another case", "qmn.cfg", false, read_only,
       "Could not save qmn.cfg: Permission denied"},
      {"read-only named file", "keys.cfg", true, read_only,
       "Could not save keys.cfg: Permission denied"},
      {"long name", std::string(40, 'a') + std::string(40, 'b') + ".cfg", true, read_only,
       "Could not save aaaaaaaaaaaaaa...bbbbbbbbbbb.cfg: Permission denied"},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    const fs::path file = dir_ / failure.file;
    failure.prepare(file);
    named_ = failure.named ? file.string() : std::string();

    ScriptedConsole console;
    to_list(console)
        .press(PcKey::gray_down)
        .press(PcKey::f1)
        .type("y")
        .press(PcKey::f1)
        .type("y")
        .press(PcKey::esc);
    ASSERT_EQ(run(console), 2);

    for (std::size_t after_y : {list_wait + 3, list_wait + 5}) {
      const Screen& told = wait(console, after_y);
      EXPECT_EQ(screen_row(told, 25), failure.message);
      EXPECT_EQ(screen_attributes(told, 25).substr(0, 2), "0E");
      EXPECT_EQ(screen_row(told, 22), prompt_1_row_22);
      EXPECT_EQ(screen_row(told, 23), prompt_1_row_23);
      EXPECT_EQ(bar_row(told), 6);
    }
    EXPECT_EQ(count_events(console, "bell"), 2u);
    EXPECT_EQ(screen_row(console.screen(), 1),
              "Quillmarten ≡ Keyboard definition program Aborted.");
    std::error_code ignored;
    fs::permissions(file, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(file, ignored);
  }
}

// A file that is there but cannot be read is not taken for a missing one:
// the list says why it shows factory settings, and a save, which would put
// them over the file manager's own, fails for that reason.
TEST_F(DialogueTest, AFileThatCannotBeReadIsToldAndNotReplaced) {
  const std::vector<std::uint8_t> original = save_factory_file();
  file_io().open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_ACCMODE) == O_RDONLY) {
      errno = EACCES;
      return -1;
    }
    return system_file_io().open(path, flags, mode);
  };
  ScriptedConsole console;
  to_list(console).press(PcKey::f1).type("y").press(PcKey::esc);
  ASSERT_EQ(run(console), 2);

  const Screen& list = wait(console, list_wait);
  EXPECT_EQ(screen_row(list, 25),
            "Could not read QMN.CFG: Permission denied. Defaults are now set.");
  EXPECT_EQ(screen_attributes(list, 25).substr(0, 2), "0E");
  EXPECT_EQ(screen_row(wait(console, list_wait + 2), 25),
            "Could not save QMN.CFG: Permission denied");
  EXPECT_EQ(read_file(config_file()), original);
  EXPECT_EQ(console.closing_note(),
            "qmnkeys: keys not saved; " + config_file().string() + " left unchanged");
}

// What the terminal's own screen is left with under the closing line: which
// file, and what became of it.
TEST_F(DialogueTest, TheLineAfterTheDialogueNamesTheFileAndWhatBecameOfIt) {
  const struct {
    const char* name;
    bool file_before;
    std::vector<PcKey> keys;  // on the list
    std::string note;
  } endings[] = {
      {"F1 Y", false, {PcKey::f1, PcKey::y}, "keys saved in " + config_file().string()},
      {"Esc, no file",
       false,
       {PcKey::esc},
       "keys not saved; " + config_file().string() + " not made"},
      {"F1 N",
       true,
       {PcKey::f1, PcKey::n},
       "keys not saved; " + config_file().string() + " left unchanged"},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.name);
    fs::remove(config_file());
    if (ending.file_before) {
      save_factory_file();
    }
    ScriptedConsole console;
    to_list(console);
    for (PcKey key : ending.keys) {
      console.press(key);
    }
    run(console);
    EXPECT_EQ(console.closing_note(), "qmnkeys: " + ending.note);
  }
}

// The file manager reads 140 bytes; those after them stay.
TEST_F(DialogueTest, ASaveKeepsTheBytesPastTheRecord) {
  std::vector<std::uint8_t> file = save_factory_file();
  const std::vector<std::uint8_t> tail = {'t', 'a', 'i', 'l', 0, 0xFF, '\r', '\n'};
  file.insert(file.end(), tail.begin(), tail.end());
  std::ofstream(config_file(), std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

  ScriptedConsole console;
  to_list(console).press(PcKey::enter).press(PcKey::f6).press(PcKey::f1).type("y");
  ASSERT_EQ(run(console), 0);
  file[77] = 0x00;
  file[78] = 0x40;
  EXPECT_EQ(read_file(config_file()), file);
}

TEST_F(DialogueTest, ConfirmedCtrlBreakEndsWithStatus1AndGivesBackTheCursorShape) {
  ScriptedConsole console;
  console.set_cursor_type(5, 7);
  to_list(console).press(PcKey::enter).press(PcKey::f5).ctrl_break().type("y");
  EXPECT_EQ(run(console), 1);
  std::uint8_t start = 0, end = 0;
  console.cursor_type(start, end);
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 7);
  EXPECT_FALSE(fs::exists(config_file()));
}

// The warning of a file not recognised stands under the title and waits for a
// key before the help screen.
TEST_F(DialogueTest, UnrecognisedFileIsWarnedAboutUnderTheTitle) {
  std::ofstream(config_file(), std::ios::binary) << std::string(140, 'x');
  ScriptedConsole console;
  console.press(PcKey::space);
  to_list(console).press(PcKey::esc);
  ASSERT_EQ(run(console), 2);
  const Screen& warning = wait(console, 0);
  EXPECT_TRUE(screen_row(warning, 1).starts_with("Quillmarten ≡ Keyboard definition program."));
  EXPECT_EQ(screen_row(warning, 6), "Invalid configuration file found...");
  EXPECT_EQ(screen_row(wait(console, 1), 25), "Press any key to continue...");
  EXPECT_EQ(read_file(config_file()), std::vector<std::uint8_t>(140, 'x'));
}
