// The output half of the terminal console: PC screen memory drawn into the
// ncurses screen, cell by cell where it changed. Knows code page 437, the PC
// attribute byte and the BIOS cursor; knows nothing of input or signals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "ui/console/pc_console.h"

class TerminalScreen {
 public:
  // After newterm: the character set (UTF-8 or the fallback) and colours.
  void setup(bool utf8_locale);
  // False means a monochrome terminal: video mode 7 and the MDA look.
  bool colour() const { return colour_; }

  // Copies the cells that differ from the last frame into stdscr (all of them
  // after invalidate()), places the cursor; doupdate() then sends the changes.
  // False when nothing changed at all.
  bool draw(const std::array<std::uint8_t, screen_bytes>& screen, int cursor_column, int cursor_row,
            bool cursor_hidden, bool block_cursor);
  // DECSCUSR for the shape the last draw chose, to be written after doupdate()
  // (ncurses' putp() would go through stdio, out of order); "" if unchanged.
  std::string take_shape_sequence() { return std::exchange(shape_sequence_, {}); }
  // The next draw repaints everything (resize, resume).
  void invalidate();
  // The one-line notice shown while the terminal is smaller than the PC screen.
  void draw_too_small(int height, int width);

  // The terminal's cursor shape back to its own (DECSCUSR 0), when terminfo
  // knows the sequence; "" otherwise.
  std::string shape_reset() const;
  // Screen memory rows as plain text lines, for the normal screen after exit.
  std::string rows_as_text(const std::array<std::uint8_t, screen_bytes>& screen,
                           int row_count) const;

 private:
  void put_cell(int column, int row, std::uint8_t character, std::uint8_t attribute);
  short pair_for(int foreground, int background);

  bool utf8_ = true;
  bool colour_ = true;
  bool sixteen_ = true;  // 16 foreground colours; otherwise bold for bright
  std::array<short, 16 * 8> pairs_{};
  short next_pair_ = 1;
  std::array<std::uint8_t, screen_bytes> shown_{};
  bool valid_ = false;
  int shown_column_ = -1, shown_row_ = -1;
  int shown_cursor_ = -1;  // 0 hidden, 1 underline, 2 block
  std::array<bool, 256> narrow_{};
  std::string shape_sequence_;  // the glyph is one cell wide here
};

// The glyph of a code page 437 byte where the locale is not UTF-8: ASCII, or
// the terminal's line-drawing set (ncurses ACS) for frames, blocks and arrows.
unsigned long cp437_fallback_glyph(std::uint8_t byte);
