// qmnkeys-keyview in a pseudo-terminal: what it shows for the keys a terminal
// sends, how it draws, and that every way out gives the terminal back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/pty_session.h"
#include "tests/silent_x_server.h"

namespace {

constexpr const char* keyview = "qmnkeys-keyview";
constexpr const char* ready_text = "(no key yet)";
constexpr const char* box_text = "Abort Program (y/n) ?";
constexpr const char* esc_key = "\x1b[27u";  // unambiguous in every encoding we read

PtyOptions options_for(FakeAnswers answers, const std::string& term = "xterm-256color") {
  PtyOptions options;
  options.answers = answers;
  options.term = term;
  return options;
}

// The terminal as it was before the program: settings, keyboard modes,
// normal screen, visible cursor of the terminal's own shape, no input left.
void expect_terminal_given_back(PtySession& s, const std::string& way) {
  EXPECT_EQ(termios_difference(s.settings_at_start(), s.terminal_settings()), "") << way;
  // A non-blocking terminal would make the shell's next read fail.
  EXPECT_EQ(s.file_status_flags() & O_NONBLOCK, 0) << way;
  EXPECT_EQ(s.keyboard_modes(), KeyboardModes{}) << way;
  EXPECT_FALSE(s.alternate_screen()) << way;
  EXPECT_TRUE(s.cursor().visible) << way;
  EXPECT_EQ(s.cursor().shape, 1) << way;  // DECSCUSR 0: the terminal's default
  EXPECT_EQ(s.unread_input_bytes(), 0) << way;
}

TEST(Keyview, ShowsTheKeyInformationLineForTerminalKeys) {
  struct Row {
    FakeAnswers answers;
    const char* bytes;
    const char* expected;
  } rows[] = {
      // kitty: keypad Enter, told apart from the main Enter.
      {FakeAnswers::kitty, "\x1b[57414u", "Enter        Scan:224 (0xe0)   Ascii:13  (0x0d)"},
      // xterm: Ctrl+Left in the legacy form.
      {FakeAnswers::da1_only, "\x1b[1;5D",
       "Ctl\xe2\x88\x99Left     Scan:115 (0x73)   Ascii:0   (0x00)"},
      {FakeAnswers::none, "a", "a            Scan:30  (0x1e)   Ascii:97  (0x61)"},
      // Gray Up read with function 10h: raw scan 48h, char E0h normalised away.
      {FakeAnswers::da1_only, "\x1b[A", "Up           Scan:72  (0x48)   Ascii:0   (0x00)"},
      // A lone ESC counts as Esc once the wait for a following byte is over.
      {FakeAnswers::da1_only, "\x1b", "Esc          Scan:1   (0x01)   Ascii:27  (0x1b)"},
  };
  for (const Row& row : rows) {
    PtySession s({keyview}, options_for(row.answers));
    ASSERT_TRUE(s.wait_for_text(ready_text)) << row.bytes << "\n" << s.screen_text();
    s.send(row.bytes);
    EXPECT_TRUE(s.wait_for_row(25, "Scan:")) << row.bytes << "\n" << s.screen_text();
    EXPECT_EQ(s.row_text(25), row.expected) << "bytes " << row.bytes << "\n" << s.screen_text();
    EXPECT_EQ(s.row_text(21), row.expected) << "history";
  }
}

// rxvt-unicode's function keys, known by TERM: Shift+F1-F10 arrive as
// F11-F20 and the modifiers as suffixes. Under TERM=linux CSI 25~ is the
// Linux console's Shift+F1.
TEST(Keyview, NamesRxvtFunctionKeysByTerm) {
  struct Row {
    const char* term;
    const char* bytes;
    const char* expected;
  } rows[] = {
      {"rxvt-unicode-256color", "\x1b[24$",
       "Shft\xe2\x88\x99"
       "F12     Scan:136 (0x88)   Ascii:0   (0x00)"},
      {"rxvt-unicode-256color", "\x1b[25^",
       "Ctl\xe2\x88\x99"
       "F3       Scan:96  (0x60)   Ascii:0   (0x00)"},
      {"rxvt-unicode-256color", "\x1b[25~",
       "Shft\xe2\x88\x99"
       "F3      Scan:86  (0x56)   Ascii:0   (0x00)"},
      {"linux", "\x1b[25~",
       "Shft\xe2\x88\x99"
       "F1      Scan:84  (0x54)   Ascii:0   (0x00)"},
  };
  for (const Row& row : rows) {
    PtySession s({keyview}, options_for(FakeAnswers::da1_only, row.term));
    ASSERT_TRUE(s.wait_for_text(ready_text)) << row.term << "\n" << s.screen_text();
    s.send(row.bytes);
    EXPECT_TRUE(s.wait_for_row(25, "Scan:")) << row.bytes + 1 << "\n" << s.screen_text();
    EXPECT_EQ(s.row_text(25), row.expected) << row.term << " " << row.bytes + 1;
  }
}

TEST(Keyview, NamesTheNegotiatedProtocolAndUndoesIt) {
  struct Row {
    FakeAnswers answers;
    const char* protocol;
    std::vector<unsigned> kitty_flags;
    int modify_other_keys;
  } rows[] = {
      // Every key as an escape code with its text, the US key, and press and
      // release, so that a modifier key let go leaves the shift byte.
      {FakeAnswers::kitty, "kitty keyboard protocol", {1 | 2 | 4 | 8 | 16}, 0},
      {FakeAnswers::da1_only, "legacy keys", {}, 2},
      {FakeAnswers::none, "legacy keys", {}, 2},
  };
  for (const Row& row : rows) {
    PtySession s({keyview}, options_for(row.answers));
    ASSERT_TRUE(s.wait_for_text(ready_text)) << row.protocol;
    EXPECT_NE(s.row_text(1).find(row.protocol), std::string::npos) << s.row_text(1);
    // Pushed where the program runs: the alternate screen's own stack.
    EXPECT_EQ(s.keyboard_modes().kitty_stack_alternate, row.kitty_flags) << row.protocol;
    EXPECT_TRUE(s.keyboard_modes().kitty_stack.empty());
    EXPECT_EQ(s.keyboard_modes().modify_other_keys, row.modify_other_keys) << row.protocol;
    EXPECT_TRUE(s.alternate_screen());
    s.send(esc_key);
    s.send(esc_key);
    ExitStatus st = s.wait_exit();
    EXPECT_TRUE(st.exited) << row.protocol;
    EXPECT_EQ(st.code, 0) << row.protocol;
    expect_terminal_given_back(s, row.protocol);
  }
}

// Attribute 70h on row 1 (with the CP437 bullet F9h), 07h below it and 0Eh on
// the key line, on terminals of 16, 8 and no colours and without UTF-8.
TEST(Keyview, DrawsGlyphsAndAttributesForTheTerminal) {
  struct Row {
    const char* term;
    const char* locale;
    const char* bullet;
    ScreenCell bar, text, yellow;  // glyph unchecked
    bool utf8_terminal = true;
  } rows[] = {
      {"xterm-256color", "C.UTF-8", "\xe2\x88\x99", {" ", 0, 7}, {" ", 7, 0}, {" ", 11, 0}},
      {"xterm", "C.UTF-8", "\xe2\x88\x99", {" ", 0, 7}, {" ", 7, 0}, {" ", 3, 0, true}},
      // No colour: the monochrome adapter, 70h reverse, intensity bold.
      {"vt100",
       "C.UTF-8",
       "\xe2\x88\x99",
       {" ", -1, -1, false, false, false, true},
       {" ", -1, -1},
       {" ", -1, -1, true}},
      // Not UTF-8, in the locale and in the terminal: the line-drawing set's bullet.
      {"xterm-256color", "C", "\xc2\xb7", {" ", 0, 7}, {" ", 7, 0}, {" ", 11, 0}, false},
      // A locale that is not UTF-8 in a terminal that is: the PC's glyph.
      {"xterm-256color", "C", "\xe2\x88\x99", {" ", 0, 7}, {" ", 7, 0}, {" ", 11, 0}},
  };
  for (const Row& row : rows) {
    PtyOptions options = options_for(FakeAnswers::da1_only, row.term);
    options.env["LANG"] = options.env["LC_ALL"] = row.locale;
    options.utf8 = row.utf8_terminal;
    PtySession s({keyview}, options);
    ASSERT_TRUE(s.wait_for_text(ready_text)) << row.term;
    s.send("a");
    ASSERT_TRUE(s.wait_for_row(25, "Scan:")) << row.term;
    std::string where = std::string(row.term) + " " + row.locale +
                        (row.utf8_terminal ? " UTF-8 terminal" : " Latin-1 terminal");
    EXPECT_EQ(s.cell(19, 1).glyph, row.bullet) << where;
    auto expect_look = [&](const ScreenCell& got, const ScreenCell& want, const char* cell) {
      EXPECT_EQ(got.fg, want.fg) << where << " " << cell;
      EXPECT_EQ(got.bg, want.bg) << where << " " << cell;
      EXPECT_EQ(got.bold, want.bold) << where << " " << cell;
      EXPECT_EQ(got.reverse, want.reverse) << where << " " << cell;
    };
    expect_look(s.cell(1, 1), row.bar, "row 1");
    expect_look(s.cell(80, 2), row.text, "row 2");
    expect_look(s.cell(1, 25), row.yellow, "row 25");
  }
}

TEST(Keyview, CursorFollowsTheBiosCursorAndShape) {
  PtySession s({keyview}, options_for(FakeAnswers::da1_only));
  ASSERT_TRUE(s.wait_for_text(ready_text));
  ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == 25 && s.cursor().column == 52; }));
  EXPECT_EQ(s.cursor().shape, 2) << "underline at start";
  EXPECT_TRUE(s.cursor().visible);
  s.send("\x1b[2~");  // Ins: insert on, block cursor
  EXPECT_TRUE(s.wait_for_row(23, "Ins"));
  EXPECT_TRUE(s.wait_until([&] { return s.cursor().shape == 1; })) << "block with insert on";
  s.send("\x03");  // the Ctrl-Break box hides the cursor
  ASSERT_TRUE(s.wait_for_text(box_text));
  EXPECT_TRUE(s.wait_until([&] { return !s.cursor().visible; }));
  s.send("n");
  EXPECT_TRUE(s.wait_until([&] { return s.cursor().visible && s.cursor().shape == 1; }));
}

TEST(Keyview, NormalEndLeavesTheClosingLineOnTheNormalScreen) {
  PtySession s({keyview}, options_for(FakeAnswers::da1_only));
  ASSERT_TRUE(s.wait_for_text(ready_text));
  s.send(esc_key);
  s.send(esc_key);
  ExitStatus st = s.wait_exit();
  ASSERT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_EQ(s.row_text(1), "qmnkeys-keyview: 2 keystrokes read, legacy keys (modifyOtherKeys 2).");
  EXPECT_EQ(s.row_text(2), "");
  EXPECT_EQ(s.cursor().row, 2);
}

// Every way out, then the terminal exactly as before the start.
TEST(Keyview, EveryWayOutGivesTheTerminalBack) {
  struct Way {
    const char* name;
    std::function<void(PtySession&)> act;
    bool exited;
    int code_or_signal;
  } ways[] = {
      {"Esc Esc",
       [](PtySession& s) {
         s.send(esc_key);
         s.send(esc_key);
       },
       true, 0},
      {"Ctrl-Break box, y",
       [](PtySession& s) {
         s.send("\x03");
         ASSERT_TRUE(s.wait_for_text(box_text));
         s.send("y");
       },
       true, 1},
      {"SIGINT from outside: the box",
       [](PtySession& s) {
         s.signal(SIGINT);
         ASSERT_TRUE(s.wait_for_text(box_text));
         s.send("y");
       },
       true, 1},
      {"SIGTERM", [](PtySession& s) { s.signal(SIGTERM); }, false, SIGTERM},
      {"SIGHUP", [](PtySession& s) { s.signal(SIGHUP); }, false, SIGHUP},
      {"SIGSEGV", [](PtySession& s) { s.signal(SIGSEGV); }, false, SIGSEGV},
      {"SIGABRT", [](PtySession& s) { s.signal(SIGABRT); }, false, SIGABRT},
      {"SIGBUS", [](PtySession& s) { s.signal(SIGBUS); }, false, SIGBUS},
      {"SIGFPE", [](PtySession& s) { s.signal(SIGFPE); }, false, SIGFPE},
      // Other signals that end a program unless it handles them.
      {"SIGILL", [](PtySession& s) { s.signal(SIGILL); }, false, SIGILL},
      {"SIGQUIT", [](PtySession& s) { s.signal(SIGQUIT); }, false, SIGQUIT},
      {"SIGUSR1", [](PtySession& s) { s.signal(SIGUSR1); }, false, SIGUSR1},
  };
  for (const Way& way : ways) {
    for (FakeAnswers answers : {FakeAnswers::kitty, FakeAnswers::da1_only}) {
      std::string name =
          std::string(way.name) + (answers == FakeAnswers::kitty ? " (kitty)" : " (legacy)");
      PtySession s({keyview}, options_for(answers));
      ASSERT_TRUE(s.wait_for_text(ready_text)) << name;
      s.send("x");  // a key on the screen, so the box has something to cover
      ASSERT_TRUE(s.wait_for_row(25, "Scan:")) << name;
      way.act(s);
      ExitStatus st = s.wait_exit();
      ASSERT_FALSE(st.timed_out) << name << "\n" << s.screen_text();
      EXPECT_EQ(st.exited, way.exited) << name;
      EXPECT_EQ(way.exited ? st.code : st.signal, way.code_or_signal) << name;
      expect_terminal_given_back(s, name);
    }
  }
}

// A closed terminal window with no SIGHUP passed on: the program ends as on
// a hangup instead of spinning on a terminal that reads as end of file.
TEST(Keyview, EndsWhenTheTerminalGoesAway) {
  PtyOptions options = options_for(FakeAnswers::da1_only);
  options.leader_ignores_hangup = true;
  PtySession s({keyview}, options);
  ASSERT_TRUE(s.wait_for_text(ready_text));
  s.hang_up();
  ExitStatus st = s.wait_exit();
  ASSERT_FALSE(st.timed_out);
  EXPECT_FALSE(st.exited);
  EXPECT_EQ(st.signal, SIGHUP);
}

TEST(Keyview, DeclinedBoxGoesBackToTheKeys) {
  PtySession s({keyview}, options_for(FakeAnswers::da1_only));
  ASSERT_TRUE(s.wait_for_text(ready_text));
  s.signal(SIGINT);
  ASSERT_TRUE(s.wait_for_text(box_text));
  s.send("n");
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find(box_text) == std::string::npos; }));
  s.send("b");
  EXPECT_TRUE(s.wait_for_row(25, "Ascii:98"));
}

// Suspended, the terminal is the shell's; continued, the program repaints all.
TEST(Keyview, SuspendAndContinue) {
  for (FakeAnswers answers : {FakeAnswers::kitty, FakeAnswers::da1_only}) {
    PtySession s({keyview}, options_for(answers));
    ASSERT_TRUE(s.wait_for_text(ready_text));
    KeyboardModes running = s.keyboard_modes();
    s.signal(SIGTSTP);
    ASSERT_TRUE(s.wait_stopped()) << s.screen_text();
    s.settle();
    expect_terminal_given_back(s, "stopped");
    s.signal(SIGCONT);
    ASSERT_TRUE(s.wait_continued());
    ASSERT_TRUE(s.wait_for_text(ready_text)) << "full repaint\n" << s.screen_text();
    EXPECT_TRUE(s.alternate_screen());
    // The modes follow the repaint; they may still be on their way.
    s.wait_until([&] { return s.keyboard_modes() == running; });
    EXPECT_EQ(s.keyboard_modes(), running) << "negotiated again";
    s.send("\x1b[1;5D");
    EXPECT_TRUE(s.wait_for_row(25, "Scan:115"));
    s.send(esc_key);
    s.send(esc_key);
    ExitStatus st = s.wait_exit();
    EXPECT_EQ(st.code, 0);
    expect_terminal_given_back(s, "after resume");
  }
}

// Keys typed at the notice are dropped, not kept to act blind later; the
// notice wraps to the terminal's width and still says both sizes.
TEST(Keyview, DropsKeysWhileTheTerminalIsTooSmall) {
  PtyOptions options = options_for(FakeAnswers::da1_only);
  options.rows = 10;
  options.columns = 40;
  PtySession s({keyview}, options);
  ASSERT_TRUE(s.wait_for_text("or more (it is 40 x 10).")) << s.screen_text();
  EXPECT_EQ(s.row_text(1), "Please enlarge the terminal to 80 x 24");
  s.send("q");
  s.settle();
  s.resize(30, 100);
  ASSERT_TRUE(s.wait_for_text(ready_text)) << s.screen_text();
  s.settle();
  EXPECT_EQ(s.screen_text().find("Scan:"), std::string::npos) << "q was dropped";
  s.send("b");
  ASSERT_TRUE(s.wait_for_row(25, "Ascii:98")) << s.screen_text();
  EXPECT_EQ(s.row_text(1).substr(0, 17), " qmnkeys-keyview ");
  EXPECT_EQ(s.cell(90, 1).bg, 0) << "beyond the PC screen: black";
  // Ctrl-C while too small ends at once.
  s.resize(20, 100);
  ASSERT_TRUE(s.wait_for_text("Please enlarge"));
  s.send("\x03");
  ExitStatus st = s.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 1);
  expect_terminal_given_back(s, "Ctrl-C while too small");
}

// A resize that comes while a read waits (the Ctrl-Break box reads so) is
// drawn at once, not at the next key.
TEST(Keyview, EnlargingDrawsTheScreenWhileAReadWaits) {
  PtySession s({keyview}, options_for(FakeAnswers::da1_only));
  ASSERT_TRUE(s.wait_for_text(ready_text));
  s.send("\x03");
  ASSERT_TRUE(s.wait_for_text(box_text));
  s.settle(std::chrono::milliseconds(300));  // past the box's tones: its read waits
  s.resize(10, 40);
  ASSERT_TRUE(s.wait_for_text("Please enlarge")) << s.screen_text();
  s.resize(25, 80);
  EXPECT_TRUE(s.wait_for_text(box_text, std::chrono::milliseconds(1000))) << s.screen_text();
  s.send("n");
  ASSERT_TRUE(s.wait_until([&] { return s.screen_text().find(box_text) == std::string::npos; }));
  s.send("b");
  EXPECT_TRUE(s.wait_for_row(25, "Ascii:98")) << s.screen_text();
}

// Replies later than the start's wait: the program starts without them, and
// its exit waits for every answer still owed, so none reaches the shell,
// whether it leaves before the start's answer came or after.
TEST(Keyview, RepliesLaterThanTheStartsWaitStayOutOfTheShell) {
  for (bool before_the_answer : {true, false}) {
    const char* when = before_the_answer ? "left before the answer" : "left after it";
    PtyOptions options = options_for(FakeAnswers::da1_only);
    options.reply_delay = std::chrono::milliseconds(2500);
    PtySession s({keyview}, options);
    ASSERT_TRUE(s.wait_for_text(ready_text)) << when;
    if (!before_the_answer)
      s.wait_until([] { return false; }, std::chrono::milliseconds(1000));
    s.send(esc_key);
    s.send(esc_key);
    ExitStatus st = s.wait_exit(std::chrono::milliseconds(8000));
    ASSERT_FALSE(st.timed_out) << when;
    EXPECT_EQ(st.code, 0) << when;
    // Whatever was still on its way arrives meanwhile.
    s.wait_until([] { return false; }, std::chrono::milliseconds(1000));
    expect_terminal_given_back(s, when);
  }
}

// In a locale that is not UTF-8 the program asks the terminal in the same
// round as the keyboard query: no slower where the terminal answers, and no
// more than the answer wait where it never does; the exit says why the
// glyphs were plain.
TEST(Keyview, AsksATerminalOutsideUtf8WhetherItDecodesIt) {
  struct Row {
    const char* name;
    FakeAnswers answers;
    bool utf8_terminal;
    const char* note;  // "" for none
    std::chrono::milliseconds start_at_most;
  } rows[] = {
      {"UTF-8 terminal", FakeAnswers::da1_only, true, "", std::chrono::milliseconds(1500)},
      {"kitty", FakeAnswers::kitty, true, "", std::chrono::milliseconds(1500)},
      {"Latin-1 terminal", FakeAnswers::da1_only, false,
       "qmnkeys-keyview: plain glyphs: the locale \"C\" is not UTF-8, and the terminal does not "
       "decode UTF-8",
       std::chrono::milliseconds(1500)},
      {"silent terminal", FakeAnswers::none, true,
       "qmnkeys-keyview: plain glyphs: the locale \"C\" is not UTF-8, and the terminal did not say "
       "whether it decodes UTF-8 (LANG=C.UTF-8 shows the PC's glyphs if it does)",
       std::chrono::milliseconds(2900)},
  };
  for (const Row& row : rows) {
    PtyOptions options = options_for(row.answers);
    options.env["LANG"] = options.env["LC_ALL"] = "C";
    options.utf8 = row.utf8_terminal;
    options.columns = 200;  // the note on one line
    const auto start = std::chrono::steady_clock::now();
    PtySession s({keyview}, options);
    ASSERT_TRUE(s.wait_for_text(ready_text)) << row.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, row.start_at_most) << row.name;
    s.send(esc_key);
    s.send(esc_key);
    ASSERT_EQ(s.wait_exit().code, 0) << row.name;
    EXPECT_EQ(s.row_text(1).substr(0, 35), "qmnkeys-keyview: 2 keystrokes read,") << row.name;
    EXPECT_EQ(s.row_text(2), row.note) << row.name << "\n" << s.screen_text();
  }
}

// Replies 400 ms late, as over a slow link: the protocol is still agreed, and
// the exit waits for the answer to its own query, so none reaches the shell.
TEST(Keyview, NegotiatesWithASlowTerminalAndLeavesNoReplyBehind) {
  struct Row {
    FakeAnswers answers;
    const char* protocol;
    std::vector<unsigned> kitty_flags;
  } rows[] = {
      {FakeAnswers::kitty, "kitty keyboard protocol", {1 | 2 | 4 | 8 | 16}},
      {FakeAnswers::da1_only, "legacy keys", {}},
  };
  for (const Row& row : rows) {
    PtyOptions options = options_for(row.answers);
    options.reply_delay = std::chrono::milliseconds(400);
    PtySession s({keyview}, options);
    ASSERT_TRUE(s.wait_for_text(ready_text)) << row.protocol;
    EXPECT_NE(s.row_text(1).find(row.protocol), std::string::npos) << s.row_text(1);
    EXPECT_EQ(s.keyboard_modes().kitty_stack_alternate, row.kitty_flags) << row.protocol;
    s.send(esc_key);
    s.send(esc_key);
    ExitStatus st = s.wait_exit();
    EXPECT_TRUE(st.exited) << row.protocol;
    EXPECT_EQ(st.code, 0) << row.protocol;
    // Every reply still on its way arrives meanwhile.
    s.wait_until([] { return false; }, std::chrono::milliseconds(600));
    expect_terminal_given_back(s, row.protocol);
  }
}

// Once the way out has begun, interrupt and job-control signals (a Ctrl-C,
// Ctrl-\ or Ctrl-Z the restored terminal turns into one) change nothing: the
// status is the program's own.
TEST(Keyview, SignalsDuringTheExitCannotCutItShort) {
  PtyOptions options = options_for(FakeAnswers::da1_only);
  options.reply_delay = std::chrono::milliseconds(300);
  PtySession s({keyview}, options);
  ASSERT_TRUE(s.wait_for_text(ready_text));
  ASSERT_NE(s.keyboard_modes(), KeyboardModes{});
  s.send(esc_key);
  s.send(esc_key);
  // The keyboard modes undone: the exit waits for its query's answer now.
  ASSERT_TRUE(s.wait_until([&] { return s.keyboard_modes() == KeyboardModes{}; }));
  for (int signo : {SIGQUIT, SIGINT, SIGTSTP, SIGTTIN, SIGTTOU})
    s.signal(signo);
  ExitStatus st = s.wait_exit();
  ASSERT_FALSE(st.timed_out);
  EXPECT_TRUE(st.exited) << "signal " << st.signal;
  EXPECT_EQ(st.code, 0);
  s.wait_until([] { return false; }, std::chrono::milliseconds(400));
  expect_terminal_given_back(s, "signals during the exit");
}

// A key wait sleeps until input or a signal: not one wake-up while nothing
// comes, in the key loops of keyview and of the line editor, whose lock
// indicators still follow a lock key the terminal reports.
TEST(KeyWait, SleepsUntilSomethingComes) {
  auto idle_wakeups = [](PtySession& s) {
    s.settle(std::chrono::milliseconds(200));
    const long long before = s.wakeups();
    s.wait_until([] { return false; }, std::chrono::milliseconds(1000));
    return s.wakeups() - before;
  };
  PtySession view({keyview}, options_for(FakeAnswers::kitty));
  ASSERT_TRUE(view.wait_for_text(ready_text));
  EXPECT_EQ(idle_wakeups(view), 0) << "keyview";

  PtySession edit({"qmnkeys-editdemo"}, options_for(FakeAnswers::kitty));
  ASSERT_TRUE(edit.wait_for_row(25, "INS")) << edit.screen_text();
  EXPECT_EQ(idle_wakeups(edit), 0) << "line editor";
  edit.send("\x1b[57358u");  // CapsLock pressed, as kitty reports it
  EXPECT_TRUE(edit.wait_for_row(25, "CAPS")) << edit.screen_text();
  EXPECT_EQ(idle_wakeups(edit), 0) << "line editor after CapsLock";
  edit.send("a");
  EXPECT_TRUE(edit.wait_for_text("Text:     a")) << edit.screen_text();
}

// Cannot start: one line on stderr, status 3, nothing sent to the terminal.
TEST(Keyview, RefusesWithoutAUsableTerminal) {
  PtySession s({keyview}, options_for(FakeAnswers::da1_only, "dumb"));
  ExitStatus st = s.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 3);
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "terminal untouched";
  EXPECT_EQ(s.row_text(1), "qmnkeys-keyview: the terminal cannot place the cursor");
  EXPECT_EQ(termios_difference(s.settings_at_start(), s.terminal_settings()), "");

  // Standard input and output a pipe and /dev/null.
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err[1], 2);
    close(err[0]);
    std::string path = std::string(QMN_BUILD_DIR) + "/" + keyview;
    execl(path.c_str(), keyview, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(text, "qmnkeys-keyview: standard input and output must be a terminal\n");
}

}  // namespace

// A French keyboard: é is the 2 key with its code page 437 character, Alt+é
// that key's Alt code; row 2 names the layout and where it came from.
TEST(Keyview, FrenchLayoutPlacesTypedCharactersOnTheirKeys) {
  PtySession s({keyview, "--layout", "fr"}, options_for(FakeAnswers::da1_only));
  ASSERT_TRUE(s.wait_for_text(ready_text)) << s.screen_text();
  EXPECT_EQ(s.row_text(2), "Keyboard layout fr, from --layout; DOS layout fr");
  s.send("\xc3\xa9");
  EXPECT_TRUE(s.wait_for_row(25, "\xc3\xa9            Scan:3   (0x03)   Ascii:130 (0x82)"))
      << s.screen_text();
  s.send("\x1b\xc3\xa9");
  EXPECT_TRUE(s.wait_for_row(25,
                             "Alt\xe2\x88\x99"
                             "2        Scan:121 (0x79)   Ascii:0   (0x00)"))
      << s.screen_text();
}

// The layout's source is shown whole, however long the protocol's name; a
// list that starts empty names its first layout.
TEST(Keyview, LayoutRowNamesTheSourceWhole) {
  PtyOptions options = options_for(FakeAnswers::da1_only);
  options.env = {{"QMNKEYS_LAYOUT", ""},
                 {"DISPLAY", ""},
                 {"XKB_DEFAULT_LAYOUT", ",de"},
                 {"XKB_DEFAULT_VARIANT", ",nodeadkeys"}};
  PtySession s({keyview}, options);
  ASSERT_TRUE(s.wait_for_text(ready_text)) << s.screen_text();
  EXPECT_EQ(s.row_text(1), " qmnkeys-keyview  \u2219 legacy keys (modifyOtherKeys 2)");
  EXPECT_EQ(s.row_text(2),
            "Keyboard layout de(nodeadkeys), from XKB_DEFAULT_LAYOUT; DOS layout gr");
}

// Row 2 of keyview, started and ended with Esc twice: the layout line it
// showed, and after the exit the line below the closing one.
struct LayoutRows {
  std::string shown, after_exit;
};
LayoutRows layout_rows(const PtyOptions& options) {
  PtySession s({keyview}, options);
  LayoutRows rows;
  EXPECT_TRUE(s.wait_for_text(ready_text)) << s.screen_text();
  rows.shown = s.row_text(2);
  s.send(esc_key);
  s.send(esc_key);
  EXPECT_EQ(s.wait_exit().code, 0);
  EXPECT_TRUE(s.row_text(1).starts_with("qmnkeys-keyview: 2 keystrokes read")) << s.screen_text();
  rows.after_exit = s.row_text(2);
  return rows;
}

// A layout typed on the command line that cannot be compiled ends the start
// with one line and status 3, the terminal untouched; one from the
// environment gives US, and the line comes after the closing line at exit,
// where it can be read.
TEST(Keyview, UncompilableLayoutIsReportedWhereItCanBeRead) {
  PtyOptions options = options_for(FakeAnswers::da1_only);
  options.columns = 160;  // a line unwrapped
  PtySession typed({keyview, "--layout", "qq(nothing)"}, options);
  ExitStatus st = typed.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 3);
  EXPECT_TRUE(
      typed.row_text(1).starts_with("qmnkeys-keyview: layout qq(nothing) cannot be compiled"))
      << typed.screen_text();
  EXPECT_EQ(typed.row_text(2), "") << "one line";
  EXPECT_EQ(typed.kitty_queries() + typed.da1_queries(), 0);
  EXPECT_FALSE(typed.alternate_screen());

  options.env["QMNKEYS_LAYOUT"] = "qq(nothing)";
  const LayoutRows rows = layout_rows(options);
  EXPECT_EQ(rows.shown, "Keyboard layout us, from default; DOS layout us");
  EXPECT_TRUE(rows.after_exit.starts_with("qmnkeys-keyview: layout qq(nothing) cannot be compiled"))
      << rows.after_exit;
  EXPECT_TRUE(rows.after_exit.ends_with(" (from QMNKEYS_LAYOUT); using us")) << rows.after_exit;
}

// An X server that takes the connection and never answers costs its wait:
// the screen shows, with the next source's layout, and the line at exit says
// why.
TEST(Keyview, SilentXServerHoldsUpNothing) {
  SilentXServer server;
  ASSERT_TRUE(server.ok());
  PtyOptions options = options_for(FakeAnswers::da1_only);
  options.columns = 160;
  options.env = {
      {"QMNKEYS_LAYOUT", ""}, {"DISPLAY", server.display()}, {"XKB_DEFAULT_LAYOUT", "fr"}};
  const LayoutRows rows = layout_rows(options);
  EXPECT_EQ(rows.shown, "Keyboard layout fr, from XKB_DEFAULT_LAYOUT; DOS layout fr");
  EXPECT_EQ(rows.after_exit,
            "qmnkeys-keyview: the X server on DISPLAY did not answer within 300 ms; using fr from "
            "XKB_DEFAULT_LAYOUT");
}

TEST(Keyview, AnswersHelpAndVersion) {
  const struct {
    const char* argument;
    const char* first_row;
  } cases[] = {{"--help", "Usage: qmnkeys-keyview [--layout LAYOUT[(VARIANT)]]"},
               {"-h", "Usage: qmnkeys-keyview"},
               {"--version", "qmnkeys-keyview "},
               {"-V", "qmnkeys-keyview "}};
  for (const auto& c : cases) {
    PtySession s({keyview, c.argument}, options_for(FakeAnswers::da1_only));
    ExitStatus st = s.wait_exit();
    EXPECT_TRUE(st.exited) << c.argument;
    EXPECT_EQ(st.code, 0) << c.argument;
    EXPECT_TRUE(s.row_text(1).starts_with(c.first_row)) << s.screen_text();
    if (c.argument[1] == 'V' || c.argument[2] == 'v') {
      EXPECT_EQ(s.row_text(2), "") << "one line";
    }
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "terminal untouched";
  }
}

// A mistake on the command line is named over the usage line, and the
// terminal is not touched.
TEST(Keyview, NamesAMistakeOnItsCommandLine) {
  PtySession s({keyview, "--layout"}, options_for(FakeAnswers::da1_only));
  const ExitStatus st = s.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 2);
  EXPECT_EQ(s.row_text(1), "qmnkeys-keyview: option '--layout' needs a LAYOUT") << s.screen_text();
  EXPECT_EQ(s.row_text(2) + s.row_text(3),
            "usage: qmnkeys-keyview [--layout LAYOUT[(VARIANT)]] [--emulator-config FILE|none] "
            "[--help] [--version]");
  EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << "terminal untouched";
}
