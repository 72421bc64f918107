// PC cells to ncurses cells: code page 437 glyphs, the attribute byte as
// colours (or the monochrome adapter's look), the BIOS cursor.
#include "ui/console/terminal/terminal_screen.h"

#include <curses.h>
#include <term.h>

#include <cwchar>

#include "ui/console/cp437.h"

namespace {

// PC colour numbers run blue, green, red; ANSI ones red, green, blue.
constexpr int ansi_colour(int pc) {
  return (pc & 0b1010) | (pc & 1) << 2 | (pc & 4) >> 2;
}

// DECSCUSR shapes: blinking block and blinking underline, as the PC's cursor.
constexpr int shape_block = 1;
constexpr int shape_underline = 3;

}  // namespace

const char* terminfo_string(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

void TerminalScreen::setup(bool utf8_locale) {
  colour_ = has_colors();
  if (colour_) {
    start_color();
    // Pair 0 is light grey on black, the PC's 07h, so the 8-colour terminals
    // with 63 free pairs still hold all 64 combinations.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    sixteen_ = COLORS >= 16 && COLOR_PAIRS >= 16 * 8;
  }
  set_utf8(utf8_locale);
  idlok(stdscr, TRUE);  // lets ncurses scroll a band of rows instead of redrawing it
  scrollok(stdscr, FALSE);
  invalidate();
}

void TerminalScreen::set_utf8(bool utf8_locale) {
  utf8_ = utf8_locale;
  // Widths as the locale, now set, tells them.
  for (int b = 0; b < 256; ++b) {
    int width = wcwidth(static_cast<wchar_t>(cp437_to_unicode(static_cast<std::uint8_t>(b))));
    narrow_[static_cast<std::size_t>(b)] = width == 1;
  }
  invalidate();
}

void TerminalScreen::invalidate() {
  valid_ = false;
  shown_cursor_ = -1;
  shown_column_ = shown_row_ = -1;
  shown_omitted_ = -1;
}

short TerminalScreen::pair_for(int foreground, int background) {
  if (foreground == COLOR_WHITE && background == COLOR_BLACK)
    return 0;
  short& pair = pairs_[static_cast<std::size_t>(foreground * 8 + background)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    pair = next_pair_++;
    init_pair(pair, static_cast<short>(foreground), static_cast<short>(background));
  }
  return pair;
}

void TerminalScreen::put_cell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  int foreground = attribute & 0x0F, background = attribute >> 4 & 0x07;
  if (attribute & 0x80)
    attrs |= A_BLINK;
  if (colour_) {
    int fg = ansi_colour(foreground);
    if (!sixteen_) {
      if (fg & 8)
        attrs |= A_BOLD;
      fg &= 7;
    }
    pair = pair_for(fg, ansi_colour(background));
  } else {
    // The monochrome adapter: 70h reverse, foreground 1 underlined, the
    // intensity bit bold, black on black unseen.
    if (attribute & 0x08)
      attrs |= A_BOLD;
    if (background == 7 && (foreground & 7) == 0) {
      attrs |= A_REVERSE;
    } else if ((foreground & 7) == 1) {
      attrs |= A_UNDERLINE;
    } else if ((foreground & 7) == 0 && background == 0) {
      character = ' ';
    }
  }
  if (utf8_ && narrow_[character]) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(character)), 0};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &cell);
  } else {
    chtype glyph = static_cast<chtype>(cp437_fallback_glyph(character));
    mvwaddch(stdscr, row, column, glyph | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
  }
}

bool TerminalScreen::draw(const std::array<std::uint8_t, screen_bytes>& screen, int cursor_column,
                          int cursor_row, bool cursor_hidden, bool block_cursor, int omitted_row) {
  int shape = cursor_hidden ? 0 : block_cursor ? 2 : 1;
  if (omitted_row != shown_omitted_)
    invalidate();
  // The common case at a key wait: nothing to do.
  if (valid_ && shape == shown_cursor_ && screen == shown_ &&
      (shape == 0 || (cursor_column == shown_column_ && cursor_row == shown_row_)))
    return false;
  auto line = [omitted_row](int row) {
    return omitted_row >= 0 && row > omitted_row ? row - 1 : row;
  };
  bool changed = false;
  for (int row = 0; row < screen_rows; ++row) {
    if (row == omitted_row)
      continue;
    for (int column = 0; column < screen_columns; ++column) {
      std::size_t i = static_cast<std::size_t>(row * screen_columns + column) * 2;
      if (valid_ && screen[i] == shown_[i] && screen[i + 1] == shown_[i + 1])
        continue;
      put_cell(column, line(row), screen[i], screen[i + 1]);
      changed = true;
    }
  }
  if (!valid_) {
    // Beyond the PC screen the terminal stays black.
    int shown_rows = omitted_row >= 0 ? screen_rows - 1 : screen_rows;
    for (int row = 0; row < LINES; ++row) {
      wmove(stdscr, row, row < shown_rows ? screen_columns : 0);
      wclrtoeol(stdscr);
    }
  }
  shown_ = screen;
  shown_omitted_ = omitted_row;
  valid_ = true;

  if (shape != shown_cursor_) {
    curs_set(shape == 0 ? 0 : 1);
    if (const char* ss = terminfo_string("Ss"); ss != nullptr && shape != 0)
      shape_sequence_ = tiparm(ss, shape == 2 ? shape_block : shape_underline);
    leaveok(stdscr, shape == 0 ? TRUE : FALSE);
    shown_cursor_ = shape;
    changed = true;
  }
  if (shape != 0 && (cursor_column != shown_column_ || cursor_row != shown_row_ || changed)) {
    wmove(stdscr, line(cursor_row), cursor_column);
    shown_column_ = cursor_column;
    shown_row_ = cursor_row;
    changed = true;
  }
  return changed;
}

int TerminalScreen::omissible_row(const std::array<std::uint8_t, screen_bytes>& screen,
                                  int cursor_row) const {
  return ::omissible_row(screen, cursor_row, colour_);
}

int omissible_row(const std::array<std::uint8_t, screen_bytes>& screen, int cursor_row,
                  bool colour) {
  auto blank_cell = [colour](std::uint8_t character, std::uint8_t attribute) {
    if (character != 0x00 && character != ' ' && character != 0xFF)
      return false;
    int foreground = attribute & 0x07, background = attribute >> 4 & 0x07;
    if (colour)
      return background == 0;
    // The monochrome look: 70h reverse, foreground 1 underlined.
    return !(background == 7 && foreground == 0) && foreground != 1;
  };
  auto blank_row = [&](int row) {
    if (row == cursor_row)
      return false;
    for (int column = 0; column < screen_columns; ++column) {
      std::size_t i = static_cast<std::size_t>(row * screen_columns + column) * 2;
      if (!blank_cell(screen[i], screen[i + 1]))
        return false;
    }
    return true;
  };
  // Rows 24 and 21 first: the program keeps them free, so the layout stays put.
  for (int row : {23, 20})
    if (blank_row(row))
      return row;
  for (int row = screen_rows - 1; row >= 0; --row)
    if (blank_row(row))
      return row;
  return -1;
}

std::vector<std::string> wrap_words(const std::string& text, int width) {
  std::vector<std::string> wrapped;
  if (width <= 0)
    return wrapped;
  std::size_t limit = static_cast<std::size_t>(width);
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    std::string word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    for (;;) {
      std::size_t need = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (need <= limit) {
        line += (line.empty() ? "" : " ") + word;
        break;
      }
      if (!line.empty()) {
        wrapped.push_back(line);
        line.clear();
        continue;
      }
      wrapped.push_back(word.substr(0, limit));
      word.erase(0, limit);
      if (word.empty())
        break;
    }
  }
  if (!line.empty())
    wrapped.push_back(line);
  return wrapped;
}

std::string too_small_notice(int height, int width) {
  // A terminal of 80 x 24 is shown the notice only when no row can be left out.
  const int rows =
      height >= screen_rows - 1 && width >= screen_columns ? screen_rows : screen_rows - 1;
  return "Please enlarge the terminal to " + std::to_string(screen_columns) + " x " +
         std::to_string(rows) + " or more (it is " + std::to_string(width) + " x " +
         std::to_string(height) + ").";
}

void TerminalScreen::draw_too_small(int height, int width) {
  werase(stdscr);
  std::vector<std::string> wrapped = wrap_words(too_small_notice(height, width), width);
  for (int row = 0; row < height && row < static_cast<int>(wrapped.size()); ++row)
    mvwaddnstr(stdscr, row, 0, wrapped[static_cast<std::size_t>(row)].c_str(), width);
  curs_set(0);
  leaveok(stdscr, TRUE);
  invalidate();
}

std::string TerminalScreen::shape_reset() const {
  const char* ss = terminfo_string("Ss");
  return ss ? tiparm(ss, 0) : "";
}

// The line-drawing set as ncurses knows it for this terminal (its ACS glyphs
// are ASCII already where the terminal has none), switched on around each
// run of its characters, as the screen drew them.
std::string TerminalScreen::fallback_text(const std::string& line) const {
  const char* on = terminfo_string("smacs");
  const char* off = terminfo_string("rmacs");
  std::string out;
  bool in_set = false;
  for (char c : line) {
    unsigned long glyph = cp437_fallback_glyph(static_cast<std::uint8_t>(c));
    char text = static_cast<char>(glyph & A_CHARTEXT);
    bool line_drawing = (glyph & A_ALTCHARSET) != 0;
    if (line_drawing && (on == nullptr || off == nullptr)) {
      text = text == 'q' ? '-' : text == 'x' ? '|' : '+';
      line_drawing = false;
    }
    if (line_drawing != in_set)
      out += line_drawing ? on : off;
    in_set = line_drawing;
    out += text;
  }
  if (in_set)
    out += off;
  return out;
}

std::string TerminalScreen::rows_as_text(const std::vector<std::string>& rows) const {
  std::string out;
  for (const std::string& line : rows) {
    if (utf8_) {
      out += cp437_to_utf8(line);
    } else {
      out += fallback_text(line);
    }
    out += "\n";
  }
  return out;
}

// ---- The fallback glyphs.

namespace {

// Box-drawing bytes B3h-DAh by the arms each one has: up, down, left, right.
enum : std::uint8_t { up = 1, down = 2, left = 4, right = 8 };
constexpr std::uint8_t box_arms[] = {
    up | down,                 // B3 │
    up | down | left,          // B4 ┤
    up | down | left,          // B5 ╡
    up | down | left,          // B6 ╢
    down | left,               // B7 ╖
    down | left,               // B8 ╕
    up | down | left,          // B9 ╣
    up | down,                 // BA ║
    down | left,               // BB ╗
    up | left,                 // BC ╝
    up | left,                 // BD ╜
    up | left,                 // BE ╛
    down | left,               // BF ┐
    up | right,                // C0 └
    up | left | right,         // C1 ┴
    down | left | right,       // C2 ┬
    up | down | right,         // C3 ├
    left | right,              // C4 ─
    up | down | left | right,  // C5 ┼
    up | down | right,         // C6 ╞
    up | down | right,         // C7 ╟
    up | right,                // C8 ╚
    down | right,              // C9 ╔
    up | left | right,         // CA ╩
    down | left | right,       // CB ╦
    up | down | right,         // CC ╠
    left | right,              // CD ═
    up | down | left | right,  // CE ╬
    up | left | right,         // CF ╧
    up | left | right,         // D0 ╨
    down | left | right,       // D1 ╤
    down | left | right,       // D2 ╥
    up | right,                // D3 ╙
    up | right,                // D4 ╘
    down | right,              // D5 ╒
    down | right,              // D6 ╓
    up | down | left | right,  // D7 ╫
    up | down | left | right,  // D8 ╪
    up | left,                 // D9 ┘
    down | right,              // DA ┌
};

chtype box_glyph(std::uint8_t arms) {
  switch (arms) {
    case up | down:
      return ACS_VLINE;
    case left | right:
      return ACS_HLINE;
    case down | right:
      return ACS_ULCORNER;
    case down | left:
      return ACS_URCORNER;
    case up | right:
      return ACS_LLCORNER;
    case up | left:
      return ACS_LRCORNER;
    case up | down | right:
      return ACS_LTEE;
    case up | down | left:
      return ACS_RTEE;
    case down | left | right:
      return ACS_TTEE;
    case up | left | right:
      return ACS_BTEE;
    default:
      return ACS_PLUS;
  }
}

// Nearest ASCII for the control-range glyphs 00h-1Fh, the letters 80h-AFh and
// the Greek and mathematical signs E0h-FFh, one per byte (the sizes are
// checked: one missing character shifts every glyph after it).
constexpr char control_ascii[] = " @@**** #o#mfdd*><|!PS_|^v><L-^v";
constexpr char latin_ascii[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?++24!<>";
constexpr char greek_ascii[] = "aBGpSsmtFTOd8fen=+><()/=o..Vn2# ";
static_assert(sizeof control_ascii - 1 == 0x20);
static_assert(sizeof latin_ascii - 1 == 0xB0 - 0x80);
static_assert(sizeof greek_ascii - 1 == 0x100 - 0xE0);

}  // namespace

unsigned long cp437_fallback_glyph(std::uint8_t byte) {
  switch (byte) {
    case 0x04:
      return ACS_DIAMOND;
    case 0x07:
    case 0xF9:
    case 0xFA:
      return ACS_BULLET;
    case 0x10:
    case 0x1A:
      return ACS_RARROW;
    case 0x11:
    case 0x1B:
      return ACS_LARROW;
    case 0x18:
    case 0x1E:
      return ACS_UARROW;
    case 0x19:
    case 0x1F:
      return ACS_DARROW;
    case 0x7F:
      return '^';
    case 0x9C:
      return ACS_STERLING;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return ACS_BLOCK;
    case 0xE3:
      return ACS_PI;
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF2:
      return ACS_GEQUAL;
    case 0xF3:
      return ACS_LEQUAL;
    case 0xF8:
      return ACS_DEGREE;
    default:
      break;
  }
  if (byte < 0x20)
    return static_cast<unsigned char>(control_ascii[byte]);
  if (byte < 0x80)
    return byte;
  if (byte < 0xB0)
    return static_cast<unsigned char>(latin_ascii[byte - 0x80]);
  if (byte <= 0xDA)
    return box_glyph(box_arms[byte - 0xB3]);
  return static_cast<unsigned char>(greek_ascii[byte - 0xE0]);
}
