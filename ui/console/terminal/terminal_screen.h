// The output half of the terminal console: PC screen memory drawn into the
// ncurses screen, cell by cell where it changed. Knows code page 437, the PC
// attribute byte and the BIOS cursor; knows nothing of input or signals.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/console/pc_console.h"

class TerminalScreen {
 public:
  // After newterm: the character set (UTF-8 or the fallback) and colours.
  void setup(bool utf8_locale);
  // The character set again, after the locale changed; before the first draw.
  void set_utf8(bool utf8_locale);
  // False means a monochrome terminal: video mode 7 and the MDA look.
  bool colour() const { return colour_; }

  // Copies the cells that differ from the last frame into stdscr (all of them
  // after invalidate()), places the cursor; doupdate() then sends the changes.
  // With omitted_row (0-based) the rows below it move up one, for a terminal
  // one row short; a change of omitted_row repaints all. False when nothing
  // changed at all.
  bool draw(const std::array<std::uint8_t, screen_bytes>& screen, int cursor_column, int cursor_row,
            bool cursor_hidden, bool block_cursor, int omitted_row = -1);
  int omissible_row(const std::array<std::uint8_t, screen_bytes>& screen, int cursor_row) const;
  // DECSCUSR for the shape the last draw chose, to be written after doupdate()
  // (ncurses' putp() would go through stdio, out of order); "" if unchanged.
  std::string take_shape_sequence() { return std::exchange(shape_sequence_, {}); }
  // The next draw repaints everything (resize, resume).
  void invalidate();
  // The notice shown while the terminal cannot show the PC screen, wrapped at
  // spaces to the terminal's width.
  void draw_too_small(int height, int width);

  // The terminal's cursor shape back to its own (DECSCUSR 0), when terminfo
  // knows the sequence; "" otherwise.
  std::string shape_reset() const;
  // Rows of code page 437 as text lines for the normal screen after exit,
  // with the glyphs the screen had (the line-drawing set switched on and off
  // around its characters outside UTF-8).
  std::string rows_as_text(const std::vector<std::string>& rows) const;

 private:
  void put_cell(int column, int row, std::uint8_t character, std::uint8_t attribute);
  std::string fallback_text(const std::string& line) const;
  short pair_for(int foreground, int background);

  bool utf8_ = true;
  bool colour_ = true;
  bool sixteen_ = true;  // 16 foreground colours; otherwise bold for bright
  std::array<short, 16 * 8> pairs_{};
  short next_pair_ = 1;
  std::array<std::uint8_t, screen_bytes> shown_{};
  bool valid_ = false;
  int shown_column_ = -1, shown_row_ = -1;
  int shown_omitted_ = -1;
  int shown_cursor_ = -1;           // 0 hidden, 1 underline, 2 block
  std::array<bool, 256> narrow_{};  // the glyph is one cell wide here
  std::string shape_sequence_;
};

// A string capability of the terminal set up last (setupterm or newterm);
// nullptr when it has none.
const char* terminfo_string(const char* name);

// The glyph of a code page 437 byte where the locale is not UTF-8: ASCII, or
// the terminal's line-drawing set (ncurses ACS) for frames, blocks and arrows.
unsigned long cp437_fallback_glyph(std::uint8_t byte);
// The row (0-based) a terminal one row short can leave out without hiding
// anything: blank as shown (blank glyphs on black in colour, or what the
// monochrome adapter shows as nothing) and without the visible cursor
// (cursor_row -1 when hidden). Row 24, then 21 (1-based), then the lowest
// blank one; -1 when no row is blank.
int omissible_row(const std::array<std::uint8_t, screen_bytes>& screen, int cursor_row,
                  bool colour);
// The notice shown while the terminal is height x width: it asks for the
// size that shows the PC screen, one row short counting as enough where a
// blank row can be left out.
std::string too_small_notice(int height, int width);
// The words of text in lines of at most width characters (a longer word is
// cut); for the too-small notice.
std::vector<std::string> wrap_words(const std::string& text, int width);
