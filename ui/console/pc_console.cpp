// The services every console shares: virtual screen memory and the BIOS video
// calls on it, the BIOS keyboard, the console window operations, teletype
// output and the DOS calls. Concrete consoles supply only input, sound, time
// and the way out.
#include "ui/console/pc_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/console/host.h"

namespace {

constexpr std::size_t cell_offset(int column, int row) {  // 0-based
  return (static_cast<std::size_t>(row) * screen_columns + static_cast<std::size_t>(column)) * 2;
}

PcConsole* active_console = nullptr;

}  // namespace

PcConsole::PcConsole() {
  for (std::size_t i = 0; i < screen_bytes; i += 2) {
    screen_[i] = ' ';
    screen_[i + 1] = 0x07;
  }
  attribute_ = screen_[cell_offset(cursor_column_, cursor_row_) + 1] & 0x7F;
}

PcConsole::~PcConsole() {
  if (active_console == this)
    active_console = nullptr;
}

void PcConsole::set_video_mode(std::uint8_t mode) {
  mode_ = (mode <= 3 || mode == 7) ? mode : 3;
}

void PcConsole::ega_information(std::uint16_t& cx) const {
  // An EGA answers with its feature bits and switch settings (colour, 256 KB).
  if (ega_)
    cx = 0x0009;
}

void PcConsole::bios_scroll(bool down, std::uint8_t lines, std::uint8_t attribute, std::uint8_t top,
                            std::uint8_t left, std::uint8_t bottom, std::uint8_t right) {
  // Corners past the screen are taken as its edge, so nothing lands outside it.
  int last_column = std::min<int>(right, screen_columns - 1);
  int last_row = std::min<int>(bottom, screen_rows - 1);
  if (left > last_column || top > last_row)
    return;
  int height = last_row - top + 1;
  std::size_t width_bytes = static_cast<std::size_t>(last_column - left + 1) * 2;
  int shift = (lines == 0 || lines >= height) ? height : lines;

  auto move_row = [&](int from, int to) {
    std::memmove(&screen_[cell_offset(left, to)], &screen_[cell_offset(left, from)], width_bytes);
  };
  auto blank_row = [&](int row) {
    for (std::size_t i = 0; i < width_bytes; i += 2) {
      screen_[cell_offset(left, row) + i] = ' ';
      screen_[cell_offset(left, row) + i + 1] = attribute;
    }
  };
  if (!down) {
    for (int row = top; row + shift <= last_row; ++row)
      move_row(row + shift, row);
    for (int row = last_row - shift + 1; row <= last_row; ++row)
      blank_row(row);
  } else {
    for (int row = last_row; row - shift >= top; --row)
      move_row(row - shift, row);
    for (int row = top; row < top + shift; ++row)
      blank_row(row);
  }
}

void PcConsole::set_cursor_type(std::uint8_t start, std::uint8_t end) {
  cursor_start_ = start;
  cursor_end_ = end;
}

void PcConsole::cursor_type(std::uint8_t& start, std::uint8_t& end) const {
  start = cursor_start_;
  end = cursor_end_;
}

std::uint8_t* PcConsole::segment_memory(std::uint16_t segment) {
  // One buffer whatever the adapter: only the address tells the modes apart.
  if (segment == colour_segment || segment == mono_segment)
    return screen_.data();
  return nullptr;
}

std::uint8_t PcConsole::crt_status() {
  // Every read flips the retrace bit, so a copy that waits for each edge ends.
  retrace_ = !retrace_;
  return retrace_ ? 0x01 : 0x00;
}

bool PcConsole::key_check(bool enhanced, std::uint16_t& ax) {
  yield(&PcConsole::take_input, false);
  return keyboard_.check(enhanced, ax);
}

std::uint16_t PcConsole::key_read(bool enhanced) {
  yield(&PcConsole::take_input, false);
  for (;;) {
    if (std::optional<std::uint16_t> word = keyboard_.read(enhanced))
      return *word;
    yield(&PcConsole::take_input, true);
  }
}

std::uint8_t PcConsole::key_shift_flags() {
  return keyboard_.shift_flags();
}

std::uint16_t PcConsole::key_extended_shift_flags() {
  return keyboard_.extended_shift_flags();
}

void PcConsole::sound(unsigned hertz) {
  yield(&PcConsole::tone_on, hertz);
}
void PcConsole::no_sound() {
  tone_off();
}
void PcConsole::delay(unsigned milliseconds) {
  yield(&PcConsole::wait_milliseconds, milliseconds);
}

void PcConsole::clear_window() {
  bios_scroll(false, 0, attribute_, static_cast<std::uint8_t>(window_top_ - 1),
              static_cast<std::uint8_t>(window_left_ - 1),
              static_cast<std::uint8_t>(window_bottom_ - 1),
              static_cast<std::uint8_t>(window_right_ - 1));
  cursor_column_ = window_left_ - 1;
  cursor_row_ = window_top_ - 1;
}

TextInfo PcConsole::text_info() const {
  return TextInfo{window_left_, window_top_, window_right_, window_bottom_,
                  attribute_,   mode_,       where_x(),     where_y()};
}

void PcConsole::set_window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || left > right ||
      top > bottom) {
    return;
  }
  window_left_ = left;
  window_top_ = top;
  window_right_ = right;
  window_bottom_ = bottom;
  cursor_column_ = left - 1;
  cursor_row_ = top - 1;
}

void PcConsole::goto_xy(int x, int y) {
  if (x < 1 || y < 1 || x > window_right_ - window_left_ + 1 ||
      y > window_bottom_ - window_top_ + 1) {
    return;
  }
  cursor_column_ = window_left_ - 1 + x - 1;
  cursor_row_ = window_top_ - 1 + y - 1;
}

int PcConsole::where_x() const {
  return cursor_column_ - (window_left_ - 1) + 1;
}
int PcConsole::where_y() const {
  return cursor_row_ - (window_top_ - 1) + 1;
}

namespace {
bool rect_on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= screen_columns && bottom <= screen_rows &&
         left <= right && top <= bottom;
}
}  // namespace

bool PcConsole::save_rect(int left, int top, int right, int bottom, std::uint8_t* buffer) const {
  if (!rect_on_screen(left, top, right, bottom))
    return false;
  std::size_t width_bytes = static_cast<std::size_t>(right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row) {
    std::memcpy(buffer, &screen_[cell_offset(left - 1, row - 1)], width_bytes);
    buffer += width_bytes;
  }
  return true;
}

bool PcConsole::restore_rect(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
  if (!rect_on_screen(left, top, right, bottom))
    return false;
  std::size_t width_bytes = static_cast<std::size_t>(right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row) {
    std::memcpy(&screen_[cell_offset(left - 1, row - 1)], buffer, width_bytes);
    buffer += width_bytes;
  }
  return true;
}

void PcConsole::write_stdout(std::string_view text) {
  for (char c : text) {
    if (c == '\n')
      teletype('\r');
    teletype(c);
  }
}

void PcConsole::teletype(char c) {
  int first_column = window_left_ - 1;
  auto line_feed = [&] {
    if (cursor_row_ < window_bottom_ - 1) {
      ++cursor_row_;
      return;
    }
    // The new bottom line takes the attribute of the cell under the cursor.
    std::uint8_t fill = screen_[cell_offset(cursor_column_, cursor_row_) + 1];
    bios_scroll(false, 1, fill, static_cast<std::uint8_t>(window_top_ - 1),
                static_cast<std::uint8_t>(first_column),
                static_cast<std::uint8_t>(window_bottom_ - 1),
                static_cast<std::uint8_t>(window_right_ - 1));
  };
  switch (c) {
    case '\a':
      yield(&PcConsole::bell);
      return;
    case '\r':
      cursor_column_ = first_column;
      return;
    case '\n':
      line_feed();
      return;
    case '\b':
      if (cursor_column_ > first_column)
        --cursor_column_;
      return;
    case '\t':  // DOS expands tabs to the next multiple of eight columns
      do {
        teletype(' ');
      } while ((cursor_column_ - first_column) % 8 != 0);
      return;
    default:
      break;
  }
  // The character only: the attribute already on the screen stays.
  screen_[cell_offset(cursor_column_, cursor_row_)] = static_cast<std::uint8_t>(c);
  if (++cursor_column_ > window_right_ - 1) {
    cursor_column_ = first_column;
    line_feed();
  }
}

int PcConsole::read_key_no_echo() {
  if (pending_scan_ >= 0) {
    int scan = pending_scan_;
    pending_scan_ = -1;
    return scan;
  }
  std::uint16_t word = key_read(false);
  int character = word & 0xFF;
  if (character == 0)
    pending_scan_ = word >> 8;
  return character;
}

bool PcConsole::find_first(const char* path, std::uint16_t /*attribute_mask*/,
                           std::uint8_t& attribute) {
  // Only a regular file counts; the mask could admit nothing else that a host
  // name maps onto (no volume entries), and directories, devices, FIFOs and
  // sockets are never the file the caller wants.
  FileIo& io = file_io();
  FileStatus status;
  if (io.status(path, true, status) != 0 || status.kind != FileKind::regular)
    return false;
  constexpr std::uint8_t read_only = 0x01, archive = 0x20;
  attribute = status.dos_attributes;
  if (io.may_write(path) != 0)
    attribute = static_cast<std::uint8_t>((attribute & ~archive) | read_only);
  return true;
}

void PcConsole::exit(int status) {
  // Taken out first, so a handler that ends the program again does not loop.
  auto handlers = std::move(exit_handlers_);
  exit_handlers_.clear();
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    it->second();
  }
  yield(&PcConsole::end_program, status);
  std::abort();  // a console whose end_program came back: do not run on
}

int PcConsole::add_exit_handler(std::function<void()> handler) {
  exit_handlers_.emplace_back(next_exit_handler_, std::move(handler));
  return next_exit_handler_++;
}

void PcConsole::remove_exit_handler(int id) {
  std::erase_if(exit_handlers_, [id](const auto& entry) { return entry.first == id; });
}

std::vector<std::string> PcConsole::rows_above_cursor() const {
  std::vector<std::string> rows;
  for (int row = 0; row < cursor_row_ && row < screen_rows; ++row) {
    std::string line;
    for (int column = 0; column < screen_columns; ++column)
      line +=
          static_cast<char>(screen_[static_cast<std::size_t>(row * screen_columns + column) * 2]);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\0'))
      line.pop_back();
    rows.push_back(std::move(line));
  }
  return rows;
}

PcConsole& console() {
  if (active_console == nullptr) {
    std::fputs("qmnkeys: no console chosen\n", stderr);
    std::abort();
  }
  return *active_console;
}

void set_console(PcConsole& active) {
  active_console = &active;
}
