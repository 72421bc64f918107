// Frames and rules drawn through print_at, and the Ctrl-Break confirmation box
// that the key reader raises.
#include "ui/frames.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "ui/console/pc_console.h"
#include "ui/screen.h"

namespace {

// Upper left, top edge, bottom edge, upper right, left edge, right edge,
// lower left, lower right, as code page 437 bytes.
struct FrameStyle {
  std::uint8_t upper_left, top, bottom, upper_right, left, right, lower_left, lower_right;
};
constexpr FrameStyle frame_styles[] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // 0 blank
    {0xDA, 0xC4, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xD9},  // 1 single line
    {0xC9, 0xCD, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xBC},  // 2 double line
    {0xD5, 0xCD, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xBE},  // 3 double top and bottom
    {0xD6, 0xC4, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xBD},  // 4 double sides
    {0xDC, 0xDC, 0xDF, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF},  // 5 half blocks, outside
    {0xDE, 0xDF, 0xDC, 0xDD, 0xDE, 0xDD, 0xDE, 0xDD},  // 6 half blocks, inside
    {0xDB, 0xDF, 0xDC, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},  // 7 solid
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},  // 8 small squares
    {'+', '-', '-', '+', '|', '|', '+', '+'},          // 9 ASCII
    {'.', '-', '-', '.', '|', '|', '`', '\''},         // 10 ASCII, rounded
    {'.', '.', '.', '.', '.', '.', '.', '.'},          // 11 dots
};
constexpr std::uint8_t hline_chars[] = {0x20, 0xC4, 0xCD, '-',  '=',  '+',  '~', '_',
                                        '*',  '#',  0xB1, 0xB2, 0xB0, 0xDF, 0xDC};
constexpr std::uint8_t vline_chars[] = {0x20, 0xB3, 0xBA, '|',  '+',  '*', '#',
                                        0xB0, 0xB1, 0xB2, 0xDB, 0xDE, 0xDD};
// Junctions at the two ends: index 0 is unused (ends 0 draws none).
struct RuleEnds {
  std::uint8_t first, last;
};
constexpr RuleEnds hline_ends[] = {{0, 0}, {0xC3, 0xB4}, {0xCC, 0xB9}, {0xC6, 0xB5}, {0xC7, 0xB6}};
constexpr RuleEnds vline_ends[] = {{0, 0}, {0xC2, 0xC1}, {0xCB, 0xCA}, {0xD1, 0xCF}, {0xD2, 0xD0}};

// Every value outside a table picks its entry 1, the single line.
template <class T, std::size_t n>
const T& pick(const T (&table)[n], int index) {
  return index >= 0 && static_cast<std::size_t>(index) < n ? table[index] : table[1];
}

void put_char(int column, int row, int attribute, std::uint8_t character) {
  print_at(column, row, attribute, 1, ' ', "%c", character);
}

void frame_line(int column, int row, int width, int attribute, std::uint8_t first,
                std::uint8_t middle, std::uint8_t last) {
  char line[82];
  int inner = width - 2 < 0 ? 0 : width - 2;
  if (inner > 78)
    inner = 78;  // with print_at's own limit a frame is 80 wide at most
  line[0] = static_cast<char>(first);
  std::memset(line + 1, middle, static_cast<std::size_t>(inner));
  line[inner + 1] = static_cast<char>(last);
  line[inner + 2] = '\0';
  print_at(column, row, attribute, width, ' ', "%s", line);
}

}  // namespace

void draw_frame(int column, int row, int width, int height, int attribute, int style) {
  const FrameStyle& s = pick(frame_styles, style);
  frame_line(column, row, width, attribute, s.upper_left, s.top, s.upper_right);
  for (int r = row + 1; r <= row + height - 2; ++r) {
    put_char(column, r, attribute, s.left);
    put_char(column + width - 1, r, attribute, s.right);
  }
  frame_line(column, row + height - 1, width, attribute, s.lower_left, s.bottom, s.lower_right);
}

void draw_hline(int column, int row, int length, int attribute, int style, int ends) {
  // No text at all: the whole field is the fill character.
  print_at(column, row, attribute, length, pick(hline_chars, style), "%s", "");
  if (ends == 0)
    return;
  const RuleEnds& e = pick(hline_ends, ends);
  put_char(column, row, attribute, e.first);
  put_char(column + length - 1, row, attribute, e.last);
}

void draw_vline(int column, int row, int length, int attribute, int style, int ends) {
  std::uint8_t rule = pick(vline_chars, style);
  for (int r = row; r <= row + length - 1; ++r)
    put_char(column, r, attribute, rule);
  if (ends == 0)
    return;
  const RuleEnds& e = pick(vline_ends, ends);
  put_char(column, row, attribute, e.first);
  put_char(column, row + length - 1, attribute, e.last);
}

namespace {

constexpr int box_left = 23, box_top = 9, box_right = 55, box_bottom = 17;
constexpr std::size_t box_buffer_size = 600;  // the 33 x 9 cells take 594

int upper_ascii(int c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

}  // namespace

void ctrl_break_prompt() {
  PcConsole& pc = console();
  // The caller's window comes back too, so the window-relative cursor lands
  // where it was whatever window was in force.
  TextInfo before = pc.text_info();
  int shape_start = 0, shape_end = 0;
  get_cursor(&shape_start, &shape_end);
  set_cursor_shape(0x20, 0);

  // Without a heap block the box would have nowhere to keep the cells under
  // it; a static block (the box never nests: it reads its own answer) keeps
  // the user's screen intact instead.
  static std::uint8_t spare[box_buffer_size];
  std::unique_ptr<std::uint8_t[]> heap(new (std::nothrow) std::uint8_t[box_buffer_size]);
  std::uint8_t* saved = heap ? heap.get() : spare;
  pc.save_rect(box_left, box_top, box_right, box_bottom, saved);

  pc.set_window(box_left, box_top, box_right, box_bottom);
  clear_window(0x07);
  pc.set_window(1, 1, screen_columns, screen_rows);
  draw_frame(25, 10, 29, 7, 0x0C, 7);
  print_at(30, 12, 0x0C, 18, ' ', "Ctrl-Break Pressed");
  print_at(29, 14, 0x0E, 21, ' ', "Abort Program (y/n) ?");
  pc.sound(1000);
  pc.delay(50);
  pc.no_sound();
  pc.sound(1100);
  pc.delay(75);
  pc.no_sound();

  int answer = 0;
  do {
    answer = upper_ascii(pc.read_key_no_echo());
    // An extended key comes as 0 and then its scan code, which is no answer:
    // Shift+F6 (scan 59h) must not read as Y and end the program.
    if (answer == 0)
      pc.read_key_no_echo();
  } while (answer != 'Y' && answer != 'N' && answer != 0x1B);

  pc.restore_rect(box_left, box_top, box_right, box_bottom, saved);
  heap.reset();
  pc.set_window(before.window_left, before.window_top, before.window_right, before.window_bottom);
  pc.goto_xy(before.cursor_x, before.cursor_y);
  set_cursor_shape(shape_start, shape_end);
  if (answer == 'Y')
    pc.exit(1);
}
