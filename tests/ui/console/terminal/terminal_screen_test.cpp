// Which row a terminal one row short leaves out, and the notice's words and
// wrapping.
#include "ui/console/terminal/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Screen = std::array<std::uint8_t, screen_bytes>;

Screen blank_screen() {
  Screen screen;
  for (std::size_t i = 0; i < screen_bytes; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 0x07;
  }
  return screen;
}

// Row is 1-based; the cell in column 40 gets the character and attribute.
void put(Screen& screen, int row, std::uint8_t character, std::uint8_t attribute = 0x07) {
  std::size_t i = static_cast<std::size_t>((row - 1) * screen_columns + 39) * 2;
  screen[i] = character;
  screen[i + 1] = attribute;
}

TEST(OmissibleRow, PrefersRow24Then21ThenTheLowestBlankOne) {
  struct Case {
    const char* name;
    std::vector<int> written;  // rows with a letter in them
    int cursor_row;            // 1-based, 0 hidden
    bool colour;
    int expected;  // 1-based, 0 none
  } cases[] = {
      {"all blank", {}, 0, true, 24},
      {"row 24 written", {24}, 0, true, 21},
      {"rows 24 and 21 written", {24, 21}, 0, true, 25},
      {"rows 24, 21 and 25 written", {24, 21, 25}, 0, true, 23},
      {"the cursor on row 24 shows", {}, 24, true, 21},
      {"the cursor on row 21 too", {24}, 21, true, 25},
      {"every row written", {}, 0, true, 0},
  };
  for (const Case& c : cases) {
    Screen screen = blank_screen();
    if (c.expected == 0)
      for (int row = 1; row <= screen_rows; ++row)
        put(screen, row, 'x');
    for (int row : c.written)
      put(screen, row, 'x');
    const int got = omissible_row(screen, c.cursor_row - 1, c.colour);
    EXPECT_EQ(got + 1, c.expected) << c.name;
  }
}

// A blank glyph shows nothing only on black, or where the monochrome adapter
// shows nothing: reverse (70h) and underline (foreground 1) show.
TEST(OmissibleRow, BlankAsShown) {
  struct Case {
    std::uint8_t character, attribute;
    bool colour, blank;
  } cases[] = {
      {' ', 0x07, true, true},   {0x00, 0x0F, true, true},  {0xFF, 0x87, true, true},
      {' ', 0x10, true, false},  {' ', 0x70, true, false},  {'-', 0x07, true, false},
      {' ', 0x10, false, true},  {' ', 0x70, false, false}, {' ', 0x01, false, false},
      {' ', 0x09, false, false}, {' ', 0x07, false, true},
  };
  for (const Case& c : cases) {
    Screen screen = blank_screen();
    put(screen, 24, c.character, c.attribute);
    const bool blank = omissible_row(screen, -1, c.colour) == 23;
    EXPECT_EQ(blank, c.blank) << std::hex << int(c.character) << " " << int(c.attribute)
                              << (c.colour ? " colour" : " mono");
  }
}

// 80 x 24 shows the PC screen wherever a blank row can be left out, so that
// is the size asked for; only a terminal that has it already is asked for 25.
TEST(TooSmallNotice, AsksForTheSizeThatShowsTheScreen) {
  struct Case {
    int height, width;
    const char* notice;
  } cases[] = {
      {10, 40, "Please enlarge the terminal to 80 x 24 or more (it is 40 x 10)."},
      {23, 80, "Please enlarge the terminal to 80 x 24 or more (it is 80 x 23)."},
      {30, 79, "Please enlarge the terminal to 80 x 24 or more (it is 79 x 30)."},
      {24, 80, "Please enlarge the terminal to 80 x 25 or more (it is 80 x 24)."},
      {24, 132, "Please enlarge the terminal to 80 x 25 or more (it is 132 x 24)."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(too_small_notice(c.height, c.width), c.notice) << c.width << " x " << c.height;
}

TEST(WrapWords, NoticeAtTheTerminalsWidth) {
  const std::string notice = too_small_notice(10, 40);
  EXPECT_EQ(wrap_words(notice, 40), (std::vector<std::string>{
                                        "Please enlarge the terminal to 80 x 24",
                                        "or more (it is 40 x 10).",
                                    }));
  EXPECT_EQ(wrap_words(notice, 80), std::vector<std::string>{notice});
  EXPECT_EQ(wrap_words("abcdefgh ij", 3), (std::vector<std::string>{"abc", "def", "gh", "ij"}));
  EXPECT_TRUE(wrap_words(notice, 0).empty());
}

}  // namespace
