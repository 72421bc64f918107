// qmnkeys-editdemo in a pseudo-terminal: the line editor's fields, exit keys
// and lock indicators through the real terminal console.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/pty_session.h"

namespace {

std::string dots(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += "\u00B7";  // byte FAh, the fields' fill
  }
  return text;
}

TEST(EditDemo, EditsThreeFieldsAndQuitsOnEsc) {
  PtySession s({"qmnkeys-editdemo"});
  ASSERT_TRUE(s.wait_for_row(1, "Line editor")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_row(25, "INS")) << s.screen_text();

  // Insert mode: "ab", Home, "x" puts x in front.
  s.send("ab");
  s.send("\x1b[H");
  s.send("x");
  ASSERT_TRUE(s.wait_for_row(5, "Text:     xab" + dots(37))) << s.screen_text();
  EXPECT_EQ(s.cursor().column, 14);
  EXPECT_EQ(s.cursor().row, 5);

  // Tab takes the next field; letters are not digits; Tab again.
  s.send("\t12a3\t");
  ASSERT_TRUE(s.wait_for_row(7, "Digits:   123" + dots(6))) << s.screen_text();
  ASSERT_TRUE(s.wait_for_row(15, "ended by key 0F09h")) << s.screen_text();

  // Upper case, a percent sign shown as typed; Ins to overtype.
  s.send("50%s ok");
  ASSERT_TRUE(s.wait_for_row(9, "Upper:    50%S OK" + dots(13))) << s.screen_text();
  s.send("\x1b[2~");
  ASSERT_TRUE(s.wait_for_row(25, "OVR")) << s.screen_text();
  s.send("\x1b[Hz");
  ASSERT_TRUE(s.wait_for_row(9, "Upper:    Z0%S OK")) << s.screen_text();

  // Shift-Tab goes back to the digits, Enter on to the upper-case field.
  s.send("\x1b[Z9\r");
  ASSERT_TRUE(s.wait_for_row(7, "Digits:   1239")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_row(13, "Number: 1,239")) << s.screen_text();
  ASSERT_TRUE(s.wait_for_row(15, "ended by key 1C0Dh")) << s.screen_text();

  s.send("\x1b");
  const ExitStatus status = s.wait_exit();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(s.alternate_screen());
  EXPECT_EQ(s.row_text(1), "Text:    xab") << s.screen_text();
  EXPECT_EQ(s.row_text(2), "Digits:  1239");
  EXPECT_EQ(s.row_text(3), "Upper:   Z0%S OK");
  EXPECT_EQ(s.unread_input_bytes(), 0);
}

// The options are answered before the editor takes the terminal.
TEST(EditDemo, AnswersHelpVersionAndMistakes) {
  const struct {
    const char* argument;
    int status;
    const char* first_row;
  } cases[] = {{"--help", 0, "Usage: qmnkeys-editdemo"},
               {"-V", 0, "qmnkeys-editdemo 2."},
               {"--bogus", 2, "qmnkeys-editdemo: unknown option '--bogus'"},
               {"file", 2, "qmnkeys-editdemo: unexpected argument 'file'"}};
  for (const auto& c : cases) {
    PtySession s({"qmnkeys-editdemo", c.argument});
    const ExitStatus st = s.wait_exit();
    EXPECT_TRUE(st.exited) << c.argument;
    EXPECT_EQ(st.code, c.status) << c.argument;
    EXPECT_TRUE(s.row_text(1).starts_with(c.first_row)) << s.screen_text();
    EXPECT_FALSE(s.alternate_screen()) << c.argument;
  }
}

}  // namespace
