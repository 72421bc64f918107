// Direct screen output: adapter detection, print_at fields, video_copy in both
// modes and directions, the BIOS wrappers, and a randomized run that must stay
// inside screen memory.
#include "ui/screen.h"

#include <cstring>
#include <random>
#include <vector>

#include "tests/ui/ui_fixture.h"

namespace {

using ScreenTest = UiTest;

TEST_F(ScreenTest, InitVideoByModeAndAdapter) {
  struct Case {
    std::uint8_t mode;
    bool ega;
    std::uint8_t is_colour;
    std::uint16_t segment;
    std::uint16_t snow_check;
  } cases[] = {
      {7, false, 0, mono_segment, 0},
      {7, true, 0, mono_segment, 0},
      {3, false, 1, colour_segment, 1},  // CGA: snows
      {3, true, 1, colour_segment, 0},
      {0x13, false, 1, colour_segment, 1},  // switched to mode 3 at start
  };
  for (const Case& c : cases) {
    pc.set_video_mode(c.mode);
    pc.set_ega_present(c.ega);
    video_state = VideoState{};
    init_video();
    SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.ega ? " EGA" : " no EGA"));
    EXPECT_EQ(has_ega(), c.ega ? 1 : 0);
    EXPECT_EQ(video_state.is_colour, c.is_colour);
    EXPECT_EQ(video_state.screen_base.segment, c.segment);
    EXPECT_EQ(video_state.screen_base.offset, 0);
    EXPECT_EQ(video_state.snow_check, c.snow_check);
  }
}

TEST_F(ScreenTest, PrintAtFields) {
  struct Case {
    const char* what;
    int column, row, attribute, width, fill;
    const char* text;
    int shown_row;
    std::string expected;    // the row's text
    std::string attributes;  // the row's first attributes, or empty
  } cases[] = {
      {"padded with fill in the attribute", 3, 2, 0x70, 6, '.', "ab", 2, "  ab....",
       "070770707070707007"},
      {"cut to the width", 1, 3, 0x07, 3, ' ', "abcdef", 3, "abc", ""},
      {"width 0 writes nothing", 1, 4, 0x70, 0, '*', "abc", 4, "", "0707"},
      {"fill and attribute by their low byte", 1, 5, 0x10E, 4, 0x1CD, "", 5, "════", "0E0E0E0E07"},
      {"control characters shown as glyphs", 1, 6, 0x07, 3, ' ', "\x01\x03\x7F", 6, "☺♥⌂", ""},
      {"width above 80 is one row", 1, 7, 0x07, 200, '-', "", 7, std::string(80, '-'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    print_at(c.column, c.row, c.attribute, c.width, c.fill, "%s", c.text);
    EXPECT_EQ(row(c.shown_row), c.expected);
    EXPECT_EQ(attributes(c.shown_row).substr(0, c.attributes.size()), c.attributes);
  }
  EXPECT_EQ(row(8), "") << "a width above 80 must stop after one row";
}

TEST_F(ScreenTest, PrintAtRunsOnIntoTheNextRowAndStopsAtTheScreenEnd) {
  print_at(78, 1, 0x07, 5, ' ', "%d", 12345);
  EXPECT_EQ(row(1), std::string(77, ' ') + "123");
  EXPECT_EQ(row(2), "45");
  print_at(76, 25, 0x4F, 40, '#', "%s", "end");
  EXPECT_EQ(row(25), std::string(75, ' ') + "end##");
  EXPECT_EQ(attributes(25).substr(150), "4F4F4F4F4F");
  print_at(1, 26, 0x4F, 10, '#', "x");  // wholly past the screen: nothing
  print_at(1, 0, 0x4F, 10, '#', "x");
  EXPECT_EQ(row(1), std::string(77, ' ') + "123");
}

TEST_F(ScreenTest, PrintAtCutsTextLongerThanItsBuffer) {
  std::string long_text(100, 'x');
  long_text[81] = 'Y';  // the 82nd character never reaches the field
  print_at(1, 1, 0x07, 80, ' ', "%s", long_text.c_str());
  print_at(1, 2, 0x07, 80, ' ', "%s", long_text.c_str() + 1);
  EXPECT_EQ(row(1), std::string(80, 'x'));
  EXPECT_EQ(row(2), std::string(80, 'x'));
}

TEST_F(ScreenTest, PrintAtTimedToTheRetraceGivesTheSameField) {
  video_state.snow_check = 0x0101;  // low byte 1: byte mode
  print_at(5, 5, 0x1E, 8, '_', "snow %d", 1);
  EXPECT_EQ(row(5), "    snow 1__");
  EXPECT_EQ(attributes(5).substr(8, 16), "1E1E1E1E1E1E1E1E");
}

TEST_F(ScreenTest, VideoCopyOverlapsBothWaysInBothModes) {
  for (int snow : {0, 1}) {
    for (int shift : {-3, 3}) {
      std::vector<std::uint8_t> area(32), expected(32);
      for (std::size_t i = 0; i < area.size(); ++i)
        area[i] = expected[i] = std::uint8_t(i);
      std::uint8_t* source = area.data() + 8;
      std::uint16_t count = snow == 1 ? 11 : 10;
      std::memmove(expected.data() + 8 + shift, expected.data() + 8, count);
      video_copy(source, source + shift, count, snow);
      EXPECT_EQ(area, expected) << "snow " << snow << " shift " << shift;
    }
  }
  // Word mode with an odd count: the byte copied last in each direction stays
  // behind, since a backward copy starts at the last whole word.
  struct OddCase {
    const char* direction;
    int source, destination;
    std::vector<std::uint8_t> expected;
  } odd_cases[] = {
      {"forward", 5, 0, {6, 7, 8, 9, 5, 6, 7, 8, 9, 0}},
      {"backward", 0, 5, {1, 2, 3, 4, 5, 6, 2, 3, 4, 5}},
  };
  for (const OddCase& c : odd_cases) {
    std::vector<std::uint8_t> area = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    video_copy(area.data() + c.source, area.data() + c.destination, 5, 0);
    EXPECT_EQ(area, c.expected) << c.direction;
  }
  std::uint8_t from[3] = {1, 2, 3}, to[3] = {0, 0, 0};
  video_copy(from, to, 0, 1);
  EXPECT_EQ(to[2], 0);
}

TEST_F(ScreenTest, ScrollRegionAndCursorShape) {
  for (int r = 1; r <= 6; ++r)
    print_at(1, r, 0x07, 80, '0' + r, "%s", "");
  scroll_region(0, 1, 3, 2, 5, 4, 0x70);  // columns 3-5, rows 2-4 up
  scroll_region(1, 1, 1, 5, 2, 6, 0x1F);  // columns 1-2, rows 5-6 down
  EXPECT_EQ(screen_text(screen(), 1, 6),
            "11111111" + std::string(72, '1') + "\n" + "22333222" + std::string(72, '2') + "\n" +
                "33444333" + std::string(72, '3') + "\n" + "44   444" + std::string(72, '4') +
                "\n" + "  555555" + std::string(72, '5') + "\n" + "55666666" +
                std::string(72, '6') + "\n");
  EXPECT_EQ(attributes(4).substr(0, 16), "0707707070070707");
  scroll_region(0, 0, 1, 3, 80, 25, 0x07);
  EXPECT_EQ(screen_text(screen(), 3, 25), std::string(23, '\n'));

  int start = -1, end = -1;
  set_cursor_shape(0x20, 0);
  get_cursor(&start, &end);
  set_cursor_shape(6, 7);
  set_cursor_shape(start, end);
  EXPECT_TRUE(pc.cursor_hidden()) << "a hidden cursor read back stays hidden";
  get_cursor(&start, &end);
  EXPECT_EQ(start, 0x20);
  EXPECT_EQ(end, 0);
}

TEST_F(ScreenTest, ClearWindowKeepsTheTextAttribute) {
  pc.set_text_attribute(0x1E);
  pc.set_window(2, 2, 4, 3);
  clear_window(0x70);
  EXPECT_EQ(pc.text_info().attribute, 0x1E);
  EXPECT_EQ(attributes(2).substr(0, 10), "0770707007");
  EXPECT_EQ(attributes(3).substr(0, 10), "0770707007");
  EXPECT_EQ(pc.cursor_column(), 1);
  EXPECT_EQ(pc.cursor_row(), 1);
}

// Random fields, scrolls and copies inside the screen: every call must keep to
// the cells it names (run under the address sanitizer to catch stray writes).
TEST_F(ScreenTest, RandomizedOutputStaysInItsCells) {
  std::mt19937 random(20240601);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::uint8_t* memory = pc.screen().data();
  for (int round = 0; round < 3000; ++round) {
    std::array<std::uint8_t, screen_bytes> before = pc.screen();
    video_state.snow_check = static_cast<std::uint16_t>(pick(0, 1));
    switch (pick(0, 2)) {
      case 0: {
        int column = pick(1, 80), r = pick(1, 25), width = pick(0, 90), attribute = pick(0, 255);
        print_at(column, r, attribute, width, pick(0, 255), "%d", round);
        long first = ((r - 1) * 80 + column - 1) * 2;
        long last = std::min<long>(first + 2L * std::min(width, 80), screen_bytes);
        for (long i = 0; i < static_cast<long>(screen_bytes); ++i) {
          if (i < first || i >= last) {
            ASSERT_EQ(memory[i], before[i]) << "round " << round << ": byte " << i;
          } else if (i % 2 == 1) {
            ASSERT_EQ(memory[i], attribute) << "round " << round << ": byte " << i;
          }
        }
        break;
      }
      case 1: {
        int left = pick(1, 80), top = pick(1, 25), right = pick(left, 80), bottom = pick(top, 25);
        scroll_region(pick(0, 1), pick(0, 30), left, top, right, bottom, pick(0, 255));
        for (int r = 1; r <= 25; ++r) {
          for (int column = 1; column <= 80; ++column) {
            if (r >= top && r <= bottom && column >= left && column <= right)
              continue;
            std::size_t i = ((r - 1) * 80 + column - 1) * 2;
            ASSERT_TRUE(memory[i] == before[i] && memory[i + 1] == before[i + 1])
                << "round " << round << ": cell " << column << "," << r;
          }
        }
        break;
      }
      default: {
        int count = pick(0, 400), source = pick(0, int(screen_bytes) - count),
            target = pick(0, int(screen_bytes) - count);
        int snow = pick(0, 1);
        std::array<std::uint8_t, screen_bytes> expected = before;
        // Word mode drops the byte an odd count would copy last.
        int skipped = snow == 1 ? 0 : count % 2;
        int first = memory + source < memory + target ? skipped : 0;
        std::memmove(expected.data() + target + first, expected.data() + source + first,
                     count - skipped);
        video_copy(memory + source, memory + target, static_cast<std::uint16_t>(count), snow);
        ASSERT_EQ(pc.screen(), expected) << "round " << round;
      }
    }
  }
}

}  // namespace
