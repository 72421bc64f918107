// The single-line field editor and the lock-key indicator line. Every cell is
// drawn with print_at; keys come from the non-blocking get_key, so the
// indicators can be kept up between keystrokes.
#include "ui/line_editor.h"

#include <algorithm>
#include <cstring>

#include "ui/console/pc_console.h"
#include "ui/keyboard.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace {

// Scan lines of the overtype cursor: a block as tall as the cell.
constexpr int overtype_start = 1;
constexpr int overtype_end = 11;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One call's field: buffer positions 0 to length - 1 always match the screen.
class Field {
 public:
  Field(int column, int row, int length, int attribute, int fill, char* buffer)
      : column_(column),
        row_(row),
        length_(length),
        attribute_(attribute),
        fill_(static_cast<char>(fill & 0xFF)),
        buffer_(buffer) {}

  int column() const { return column_; }
  int row() const { return row_; }
  int last() const { return length_ - 1; }
  char at(int position) const { return buffer_[position]; }

  bool has_room() const { return length_ >= 1; }

  // Cuts the text to the field and pads it with the fill; returns its length.
  int take_text() {
    if (!has_room()) {
      // The caller's buffer holds length + 1 bytes: the NUL at most.
      if (length_ == 0) {
        buffer_[0] = '\0';
      }
      return 0;
    }
    const int n = static_cast<int>(strnlen(buffer_, static_cast<std::size_t>(length_)));
    std::fill(buffer_ + n, buffer_ + length_, fill_);
    buffer_[length_] = '\0';
    return n;
  }
  void clear() {
    std::fill(buffer_, buffer_ + length_, fill_);
    buffer_[length_] = '\0';
  }

  // Shows positions from to length - 1; the buffer is data, never a format.
  void redraw_from(int from) const {
    print_at(column_ + from, row_, attribute_, length_ - from, fill_, "%.*s", length_ - from,
             buffer_ + from);
  }
  void show_cell(int position) const {
    print_at(column_ + position, row_, attribute_, 1, fill_, "%c", buffer_[position]);
  }

  void put(int position, char c) { buffer_[position] = c; }
  void put_blanks(int from, int to) { std::fill(buffer_ + from, buffer_ + to, ' '); }
  // Positions at + 1 to length - 1 one place left, the fill at the end.
  void close_up(int at) {
    std::memmove(buffer_ + at, buffer_ + at + 1, static_cast<std::size_t>(last() - at));
    buffer_[last()] = fill_;
  }
  // Positions at to length - 2 one place right; the last character is lost.
  void open_up(int at) {
    std::memmove(buffer_ + at + 1, buffer_ + at, static_cast<std::size_t>(last() - at));
  }
  bool is_gap(int position) const { return buffer_[position] == fill_ || buffer_[position] == ' '; }

 private:
  int column_, row_, length_, attribute_;
  char fill_;
  char* buffer_;
};

struct EditState {
  int n;  // text length
  int p;  // cursor position, 0 to length - 1
  bool insert;
  bool touched;
};

int word_left(const Field& field, int p) {
  int q = p - 1;
  while (q > 0 && field.is_gap(q)) {
    --q;
  }
  if (q == 0) {
    return 0;
  }
  --q;
  while (q > 0 && field.at(q) != ' ') {
    --q;
  }
  return q == 0 ? 0 : q + 1;
}

int word_right(const Field& field, int p, int n) {
  int q = p + 1;
  while (q < n && field.at(q) != ' ') {
    ++q;
  }
  ++q;
  while (q < n && field.at(q) == ' ') {
    ++q;
  }
  return std::min({q, n, field.last()});
}

// The cursor stood beyond the text's end: blanks (not the fill) up to it.
void fill_gap(Field& field, EditState& s) {
  field.put_blanks(s.n, s.p);
  field.redraw_from(s.n);
  s.n = s.p + 1;
  if (s.p < field.last()) {
    ++s.p;
  }
}

void type_character(Field& field, EditState& s, char c) {
  const int last = field.last();
  if (s.insert && s.p < last) {
    field.open_up(s.p);
    field.put(s.p, c);
    if (s.n < s.p) {
      fill_gap(field, s);
    } else {
      field.redraw_from(s.p);
      s.n = std::min(s.n + 1, last + 1);
      ++s.p;
    }
  } else if (s.insert) {
    // At the last position the character lands there and the cursor stays.
    if (s.n < s.p) {
      field.put_blanks(s.n, s.p);
      field.redraw_from(s.n);
      s.n = s.p + 1;
    } else {
      s.n = std::min(s.n + 1, last + 1);
    }
    field.put(s.p, c);
    field.redraw_from(s.p);
  } else {
    field.put(s.p, c);
    if (s.n < s.p) {
      fill_gap(field, s);
    } else {
      field.show_cell(s.p);
      if (s.p == s.n) {
        ++s.n;
      }
      if (s.p < last) {
        ++s.p;
      }
    }
  }
}

void set_insert_cursor(bool insert, int insert_start, int insert_end) {
  if (insert) {
    set_cursor_shape(insert_start, insert_end);
  } else {
    set_cursor_shape(overtype_start, overtype_end);
  }
}

}  // namespace

KeyCode edit_line(int column, int row, int length, int attribute, int fill, int clear_on_first_key,
                  int letter_case, char* buffer, const char* allowed, KeyList exit_keys,
                  int insert_start, int insert_end, int lock_status, int lock_column, int lock_row,
                  int lock_attribute, char keyboard_type) {
  Field field(column, row, length, attribute, fill, buffer);
  const bool blanks_allowed = allowed[0] == '\0' || std::strchr(allowed, ' ') != nullptr;
  EditState s{};
  s.n = field.take_text();
  s.p = clear_on_first_key ? 0 : std::max(0, std::min(s.n, field.last()));
  field.redraw_from(0);

  int saved_start = 0, saved_end = 0;
  get_cursor(&saved_start, &saved_end);
  s.insert = lock_status ? (read_shift_flags() & shift_insert) != 0 : true;
  set_insert_cursor(s.insert, insert_start, insert_end);

  KeyCode key = 0;
  for (;;) {
    console().goto_xy(column + s.p, row);
    std::uint16_t raw_scan = 0;
    if (!get_key(&key, &raw_scan, keyboard_type)) {
      if (lock_status) {
        show_lock_status(lock_column, lock_row, lock_attribute);
      }
      continue;
    }
    if (letter_case != 0) {
      const char c = static_cast<char>(low_byte(key));
      const char converted =
          letter_case < 0 ? ascii_lower(c) : static_cast<char>(upper_key_char(key));
      key =
          make_key(static_cast<std::uint8_t>(high_byte(key)), static_cast<std::uint8_t>(converted));
    }
    // Before the editing keys, so an exit list can take one of them over.
    if (key == key_enter || key == key_esc || find_key(key, exit_keys) != 0) {
      break;
    }
    if (!field.has_room()) {
      continue;  // a field of no characters: only the ending keys count
    }
    switch (key) {
      case key_home:
        s.p = 0;
        s.touched = true;
        break;
      case key_end:
        s.p = std::min(s.n, field.last());
        s.touched = true;
        break;
      case key_left:
        if (s.p > 0) {
          --s.p;
        }
        s.touched = true;
        break;
      case key_right:
        s.p = std::min(s.p + 1, field.last());
        if (!blanks_allowed) {
          s.p = std::min(s.p, s.n);
        }
        s.touched = true;
        break;
      case key_ctrl_left:
        if (s.p > 0) {
          s.p = word_left(field, s.p);
          s.touched = true;
        }
        break;
      case key_ctrl_right:
        if (s.p < s.n) {
          s.p = word_right(field, s.p, s.n);
          s.touched = true;
        }
        break;
      case key_ins:
        s.insert = !s.insert;
        set_insert_cursor(s.insert, insert_start, insert_end);
        break;
      case key_del:
        if (s.p < s.n) {
          field.close_up(s.p);
          field.redraw_from(s.p);
          --s.n;
        }
        s.touched = true;
        break;
      case key_backspace:
        if (s.p > s.n) {
          --s.p;
        } else if (s.p > 0) {
          field.close_up(s.p - 1);
          --s.n;
          --s.p;
          field.redraw_from(s.p);
        }
        s.touched = true;
        break;
      default: {
        const char c = static_cast<char>(low_byte(key));
        if (c == '\0') {
          break;
        }
        if (allowed[0] != '\0' && std::strchr(allowed, upper_key_char(key)) == nullptr) {
          break;
        }
        if (clear_on_first_key && !s.touched) {
          field.clear();
          s.p = 0;
          s.n = 0;
          s.touched = true;
          field.redraw_from(0);
        }
        type_character(field, s, c);
        break;
      }
    }
  }
  set_cursor_shape(saved_start, saved_end);
  return key;
}

void show_lock_status(int column, int row, int attribute) {
  const std::uint16_t shift = read_shift_flags();
  print_at(column, row, attribute, 3, ' ', "%s", shift & shift_insert ? "INS" : "OVR");
  print_at(column + 5, row, attribute, 4, ' ', "%s", shift & shift_caps_lock ? "CAPS" : "");
  print_at(column + 11, row, attribute, 3, ' ', "%s", shift & shift_num_lock ? "NUM" : "");
  print_at(column + 16, row, attribute, 6, ' ', "%s", shift & shift_scroll_lock ? "SCROLL" : "");
}
