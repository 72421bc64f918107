// The harness itself, on the shell: screen reading, query answers, exit and
// job-control tracking, settings comparison.
#include "tests/e2e/pty_session.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

PtySession shell(const std::string& script, PtyOptions options = {}) {
  return PtySession({"/bin/sh", "-c", script}, std::move(options));
}

TEST(PtySession, ReadsGlyphsColoursAndCursor) {
  auto s = shell("printf '\\033[2;3H\\033[1;31;44m\\342\\226\\221x\\033[0m\\033[5;7H'; read x");
  ASSERT_TRUE(s.wait_for_row(2, "░x")) << s.screen_text();
  ASSERT_TRUE(s.wait_until([&] { return s.cursor().row == 5; }));
  ScreenCell c = s.cell(3, 2);
  EXPECT_EQ(c.glyph, "░");
  EXPECT_EQ(c.fg, 1);
  EXPECT_EQ(c.bg, 4);
  EXPECT_TRUE(c.bold);
  EXPECT_EQ(s.cell(5, 2).fg, -1);
  EXPECT_EQ(s.cursor().column, 7);
  s.send("\n");
  ExitStatus st = s.wait_exit();
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0);
}

// Which queries get an answer depends on the fake terminal; the shell echoes
// what it read back as hex.
TEST(PtySession, AnswersQueriesLikeTheChosenTerminal) {
  const std::string script =
      "stty raw -echo; printf '\\033[?u\\033[c'; "
      "r=$(dd bs=1 count=%N 2>/dev/null | od -An -tx1 | tr -d ' \\n'); stty sane; "
      "printf '\\r\\nGOT:%s:END' \"$r\"; read x";
  struct Row {
    FakeAnswers answers;
    const char* count;
    const char* expected;
  } rows[] = {
      {FakeAnswers::kitty, "14", "GOT:1b5b3f30751b5b3f36323b323263:END"},  // CSI?0u CSI?62;22c
      {FakeAnswers::da1_only, "9", "GOT:1b5b3f36323b323263:END"},
  };
  for (const Row& row : rows) {
    std::string text = script;
    text.replace(text.find("%N"), 2, row.count);
    PtyOptions options;
    options.answers = row.answers;
    auto s = shell(text, options);
    EXPECT_TRUE(s.wait_for_text(row.expected)) << row.count << "\n" << s.screen_text();
    EXPECT_EQ(s.kitty_queries(), 1);
    EXPECT_EQ(s.da1_queries(), 1);
  }
}

// The cursor report tells where the bytes before it left the cursor: after a
// two-byte UTF-8 character, one column on in a UTF-8 terminal, two in another.
TEST(PtySession, ReportsTheCursorWhereTheBytesBeforeLeftIt) {
  const std::string script =
      "stty raw -echo; printf '\\r\\303\\251\\033[6n'; "
      "r=$(dd bs=1 count=6 2>/dev/null | od -An -tx1 | tr -d ' \\n'); stty sane; "
      "printf '\\r\\nGOT:%s:END' \"$r\"; read x";
  for (bool utf8 : {true, false}) {
    PtyOptions options;
    options.utf8 = utf8;
    auto s = shell(script, options);
    // CSI 1;2R or CSI 1;3R
    EXPECT_TRUE(s.wait_for_text(utf8 ? "GOT:1b5b313b3252:END" : "GOT:1b5b313b3352:END"))
        << utf8 << "\n"
        << s.screen_text();
  }
}

TEST(PtySession, TracksKeyboardModesAndSeesSettingsChange) {
  PtyOptions options;
  options.answers = FakeAnswers::kitty;
  auto s = shell(
      "printf '\\033[>4;2m\\033[?1036s\\033[?1036h\\033=\\033[?9001hREADY'; stty raw; "
      "read x",
      options);
  ASSERT_TRUE(s.wait_for_text("READY"));
  ASSERT_TRUE(s.wait_until(
      [&] { return !termios_difference(s.settings_at_start(), s.terminal_settings()).empty(); }));
  KeyboardModes m = s.keyboard_modes();
  EXPECT_EQ(m.modify_other_keys, 2);
  EXPECT_TRUE(m.alt_sends_escape);
  EXPECT_EQ(m.alt_sends_escape_saved, 1);
  EXPECT_TRUE(m.application_keypad);
  EXPECT_TRUE(m.win32_input);
  EXPECT_NE(m, KeyboardModes{});
}

TEST(PtySession, ReportsStopContinueAndDeathBySignal) {
  auto s = shell("echo UP; kill -TSTP $$; echo BACK; sleep 30");
  ASSERT_TRUE(s.wait_stopped()) << s.screen_text();
  s.signal(SIGCONT);
  ASSERT_TRUE(s.wait_continued());
  ASSERT_TRUE(s.wait_for_text("BACK"));
  s.signal(SIGTERM);
  ExitStatus st = s.wait_exit();
  EXPECT_FALSE(st.exited);
  EXPECT_EQ(st.signal, SIGTERM);
}

}  // namespace
