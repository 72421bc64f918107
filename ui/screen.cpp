// Direct screen output: the adapter found at start, attributed fields copied
// straight into screen memory (timed to the retrace where the adapter snows),
// and the BIOS video wrappers for scrolling and the cursor shape.
#include "ui/screen.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ui/console/pc_console.h"

VideoState video_state{};

namespace {

constexpr int text_buffer_size = 82;  // 81 characters and the NUL
constexpr int max_field_cells = screen_columns;
constexpr int row_bytes = screen_columns * 2;

bool low_byte_is_one(int flag) {
  return (flag & 0xFF) == 1;
}

void wait_for_retrace() {
  // Let a retrace in progress end, then catch the start of the next one.
  while (console().crt_status() & 0x01) {
  }
  while (!(console().crt_status() & 0x01)) {
  }
}

}  // namespace

int has_ega() {
  std::uint16_t cx = 0xFFFF;
  console().ega_information(cx);
  return cx != 0xFFFF ? 1 : 0;
}

void init_video() {
  bool colour = console().video_mode() != 7;
  int ega = has_ega();
  video_state.is_colour = colour ? 1 : 0;
  video_state.snow_check = (colour && ega == 0) ? 1 : 0;
  video_state.screen_base = FarAddress{colour ? colour_segment : mono_segment, 0};
}

void print_at(int column, int row, int attribute, int width, int fill, const char* format, ...) {
  // Beyond the fixed buffers the field is cut, never written past them.
  width = std::min(width, max_field_cells);
  if (width <= 0)
    return;
  std::uint8_t* screen = console().segment_memory(video_state.screen_base.segment);
  if (screen == nullptr)
    return;  // init_video has not run

  char text[text_buffer_size];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  length = std::clamp(length, 0, text_buffer_size - 1);

  std::uint8_t cells[max_field_cells * 2];
  for (int i = 0; i < width; ++i) {
    cells[2 * i] = static_cast<std::uint8_t>(i < length ? text[i] : fill);
    cells[2 * i + 1] = static_cast<std::uint8_t>(attribute);
  }
  // A field may run on into the next row; it stops where screen memory ends.
  long offset = static_cast<long>(video_state.screen_base.offset) +
                static_cast<long>(row - 1) * row_bytes + static_cast<long>(column - 1) * 2;
  if (offset < 0 || offset >= static_cast<long>(screen_bytes))
    return;
  long count = std::min<long>(2L * width, static_cast<long>(screen_bytes) - offset);
  video_copy(cells, screen + offset, static_cast<std::uint16_t>(count), video_state.snow_check);
}

void video_copy(const std::uint8_t* source, std::uint8_t* destination, std::uint16_t count,
                int snow) {
  if (count == 0)
    return;
  bool backward =
      reinterpret_cast<std::uintptr_t>(source) < reinterpret_cast<std::uintptr_t>(destination);
  if (low_byte_is_one(snow)) {
    for (std::uint16_t i = 0; i < count; ++i) {
      std::size_t at = backward ? count - 1u - i : i;
      wait_for_retrace();
      destination[at] = source[at];
    }
    return;
  }
  // An odd count leaves behind the byte that would come last: the first one
  // when copying backward, which starts at the last whole word.
  std::uint16_t words = count / 2;
  for (std::uint16_t i = 0; i < words; ++i) {
    std::size_t at = backward ? count - 2u - 2u * i : 2u * i;
    std::uint8_t word[2] = {source[at], source[at + 1]};
    std::memcpy(destination + at, word, 2);
  }
}

void scroll_region(int direction, int lines, int left, int top, int right, int bottom,
                   int attribute) {
  console().bios_scroll(direction == 1, static_cast<std::uint8_t>(lines),
                        static_cast<std::uint8_t>(attribute), static_cast<std::uint8_t>(top - 1),
                        static_cast<std::uint8_t>(left - 1), static_cast<std::uint8_t>(bottom - 1),
                        static_cast<std::uint8_t>(right - 1));
}

void set_cursor_shape(int start, int end) {
  console().set_cursor_type(static_cast<std::uint8_t>(start), static_cast<std::uint8_t>(end));
}

void get_cursor(int* start, int* end) {
  std::uint8_t ch = 0, cl = 0;
  console().cursor_type(ch, cl);
  *start = ch;
  *end = cl;
}

void clear_window(int attribute) {
  std::uint8_t saved = console().text_info().attribute;
  console().set_text_attribute(static_cast<std::uint8_t>(attribute));
  console().clear_window();
  console().set_text_attribute(saved);
}
