// Frames and rules on one golden screen, and the Ctrl-Break box: what it
// shows, and that declining it leaves the screen, cursor and window as found.
#include "ui/frames.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/golden.h"
#include "tests/ui/ui_fixture.h"
#include "ui/keyboard.h"

namespace {

using FramesTest = UiTest;

TEST_F(FramesTest, FrameStylesAndRuleEndsGoldenScreen) {
  // Styles 0-11 and two out of range (12, -1), 6 wide and 4 high.
  int styles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1};
  for (int i = 0; i < 14; ++i)
    draw_frame(1 + (i % 7) * 7, 1 + (i / 7) * 5, 6, 4, 0x07, styles[i]);
  // Degenerate sizes: width 2, height 2, height 1 (its bottom over its top).
  draw_frame(51, 1, 2, 4, 0x07, 2);
  draw_frame(55, 1, 6, 2, 0x07, 2);
  draw_frame(62, 1, 6, 1, 0x07, 2);
  // Every rule style with ends cycling through 0-4 and values outside them,
  // then styles past the range and negative ones.
  int ends[] = {0, 1, 2, 3, 4, 5, -1};
  for (int style = 0; style <= 14; ++style)
    draw_hline(1, 11 + style, 20, 0x07, style, ends[style % 7]);
  for (int style = 0; style <= 12; ++style) {
    draw_vline(23 + 2 * style, 11, 8, 0x07, style, ends[style % 7]);
  }
  draw_hline(56, 20, 10, 0x07, 15, 5);
  draw_hline(56, 21, 10, 0x07, -1, -1);
  draw_vline(50, 11, 8, 0x07, 13, 2);
  draw_vline(52, 11, 8, 0x07, -1, 3);
  // Length 1 with ends: only the last junction shows.
  draw_hline(60, 11, 1, 0x07, 1, 2);
  draw_vline(62, 11, 1, 0x07, 1, 2);
  expect_golden(screen_text(screen()), "frames_golden.txt");
}

TEST_F(FramesTest, FrameKeepsItsInsideAndTheCursor) {
  print_at(1, 2, 0x07, 80, 'x', "%s", "");
  pc.goto_xy(40, 20);
  draw_frame(3, 1, 5, 3, 0x1E, 1);
  EXPECT_EQ(screen_text(screen(), 1, 3), "  ┌───┐\nxx│xxx│" + std::string(73, 'x') + "\n  └───┘\n");
  EXPECT_EQ(attributes(2).substr(0, 16), "07071E0707071E07");
  EXPECT_EQ(pc.where_x(), 40);
  EXPECT_EQ(pc.where_y(), 20);
}

class CtrlBreakBoxTest : public UiTest {
 protected:
  // A busy screen, a cursor somewhere, a shape and a window of the caller's.
  void set_scene(int shape_start, int shape_end) {
    std::mt19937 random(7);
    for (std::size_t i = 0; i < screen_bytes; ++i)
      pc.screen()[i] = std::uint8_t(random());
    set_cursor_shape(shape_start, shape_end);
    pc.set_window(3, 4, 70, 22);
    pc.goto_xy(31, 8);  // inside the box's rectangle
    screen_before = pc.screen();
    info_before = pc.text_info();
    column_before = pc.cursor_column();
    row_before = pc.cursor_row();
  }
  void expect_scene_intact(const std::string& answer) {
    EXPECT_EQ(pc.screen(), screen_before) << "after " << answer;
    TextInfo info = pc.text_info();
    EXPECT_EQ(info.window_left, info_before.window_left) << answer;
    EXPECT_EQ(info.window_top, info_before.window_top) << answer;
    EXPECT_EQ(info.window_right, info_before.window_right) << answer;
    EXPECT_EQ(info.window_bottom, info_before.window_bottom) << answer;
    EXPECT_EQ(pc.cursor_column(), column_before) << answer;
    EXPECT_EQ(pc.cursor_row(), row_before) << answer;
  }
  std::array<std::uint8_t, screen_bytes> screen_before{};
  TextInfo info_before{};
  int column_before = 0, row_before = 0;
};

TEST_F(CtrlBreakBoxTest, ShowsTheBoxSoundsAndWaits) {
  pc.press(PcKey::n);
  EXPECT_EQ(pc.run(ctrl_break_prompt), -1);
  ASSERT_EQ(pc.key_waits().size(), 1u);
  const ScriptedConsole::Snapshot& shown = pc.key_waits()[0];
  EXPECT_EQ(screen_text(shown.screen, 9, 17),
            "\n"
            "                        █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█\n"
            "                        █                           █\n"
            "                        █    Ctrl-Break Pressed     █\n"
            "                        █                           █\n"
            "                        █   Abort Program (y/n) ?   █\n"
            "                        █                           █\n"
            "                        █▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█\n"
            "\n");
  auto cells = [](const char* attribute, int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
      text += attribute;
    return text;
  };
  // Columns 23-55: blank 07h, frame and first line 0Ch, second line 0Eh.
  EXPECT_EQ(screen_attributes(shown.screen, 9).substr(44, 66), cells("07", 33));
  EXPECT_EQ(screen_attributes(shown.screen, 12).substr(44, 66),
            cells("07", 2) + "0C" + cells("07", 4) + cells("0C", 18) + cells("07", 5) + "0C" +
                cells("07", 2));
  EXPECT_EQ(screen_attributes(shown.screen, 14).substr(44, 66),
            cells("07", 2) + "0C" + cells("07", 3) + cells("0E", 21) + cells("07", 3) + "0C" +
                cells("07", 2));
  EXPECT_TRUE(shown.cursor_hidden);
  EXPECT_EQ(pc.events(), (std::vector<std::string>{"tone 1000", "delay 50", "silence", "tone 1100",
                                                   "delay 75", "silence"}));
}

TEST_F(CtrlBreakBoxTest, DecliningLeavesEverythingAsFound) {
  struct Answer {
    const char* name;
    PcKey key;
    unsigned modifiers;
  } answers[] = {
      {"n", PcKey::n, mod_none}, {"N", PcKey::n, mod_shift}, {"Esc", PcKey::esc, mod_none}};
  for (const Answer& answer : answers) {
    for (auto [start, end] : {std::pair{6, 7}, std::pair{0x20, 0}}) {
      set_scene(start, end);
      // Other keys first, ignored silently: a letter, Enter, and extended keys,
      // among them ones whose scan codes read as Y, y and n (Shift+F6 5900h,
      // Alt+2 7900h, Alt+F7 6E00h).
      const std::pair<PcKey, unsigned> others[] = {
          {PcKey::x, mod_none},   {PcKey::f1, mod_none},     {PcKey::enter, mod_none},
          {PcKey::f6, mod_shift}, {PcKey::digit_2, mod_alt}, {PcKey::f7, mod_alt}};
      for (auto [key, modifiers] : others)
        pc.press(key, modifiers);
      pc.press(answer.key, answer.modifiers);
      pc.clear_events();
      EXPECT_EQ(pc.run(ctrl_break_prompt), -1) << answer.name;
      expect_scene_intact(answer.name);
      int start_after = -1, end_after = -1;
      get_cursor(&start_after, &end_after);
      EXPECT_EQ(start_after, start) << answer.name;
      EXPECT_EQ(end_after, end) << answer.name;
      EXPECT_EQ(pc.events().size(), 6u) << "only the box's own tones";
      // Every wait inside the box saw the box unchanged.
      constexpr std::size_t per_run = std::size(others) + 1;
      ASSERT_EQ(pc.key_waits().size() % per_run, 0u);
      const auto& waits = pc.key_waits();
      for (std::size_t i = waits.size() - per_run + 1; i < waits.size(); ++i) {
        EXPECT_EQ(waits[i].screen, waits[waits.size() - per_run].screen)
            << answer.name << " wait " << i;
      }
      EXPECT_EQ(pc.steps_left(), 0u) << "every key was read by the box";
    }
  }
}

TEST_F(CtrlBreakBoxTest, YesEndsWithStatusOneAfterRestoringTheScreen) {
  for (unsigned modifiers : {unsigned{mod_none}, unsigned{mod_shift}}) {
    set_scene(6, 7);
    pc.press(PcKey::y, modifiers);
    EXPECT_EQ(pc.run(ctrl_break_prompt), 1);
    EXPECT_EQ(pc.screen(), screen_before) << "the screen shows what it showed before the box";
  }
}

TEST_F(CtrlBreakBoxTest, GetKeyRaisesItAndAConfirmedBreakEndsTheRun) {
  pc.ctrl_break().press(PcKey::y).press(PcKey::a);
  KeyCode key = 0;
  std::uint16_t raw_scan = 0;
  EXPECT_EQ(pc.run([&] {
    while (!get_key(&key, &raw_scan, 'E')) {
    }
  }),
            1);
  EXPECT_EQ(key, 0) << "nothing delivered";
  EXPECT_EQ(pc.steps_left(), 1u);
}

}  // namespace
