#include "ui/console/printable.h"

#include "ui/console/utf8.h"

namespace {

constexpr std::string_view ellipsis = "...";

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Calls show(piece, escaped) for each character of text, or each byte where
// it is a control character or not UTF-8, and returns how many characters
// all of them show.
template <class Show>
std::size_t for_each_piece(std::string_view text, Show show) {
  std::size_t width = 0;
  while (!text.empty()) {
    char32_t c = static_cast<unsigned char>(text[0]);
    std::size_t length = c >= 0x20 && c < 0x7F ? 1 : decode_utf8(text, c);
    const bool escaped = length == utf8_invalid || length == utf8_incomplete || is_control(c);
    if (length == utf8_invalid || length == utf8_incomplete) {
      length = 1;
    }
    const std::string_view piece(text.data(), length);
    width += escaped ? 4 * length : 1;
    show(piece, escaped, width);
    text.remove_prefix(length);
  }
  return width;
}

void append_piece(std::string& out, std::string_view piece, bool escaped) {
  static constexpr char digits[] = "0123456789ABCDEF";
  if (!escaped) {
    out += piece;
    return;
  }
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
}

}  // namespace

std::string printable(std::string_view text, std::size_t max_characters) {
  std::string out;
  append_printable(out, text, max_characters);
  return out;
}

void append_printable(std::string& out, std::string_view text, std::size_t max_characters) {
  const std::size_t width = for_each_piece(text, [](std::string_view, bool, std::size_t) {});
  if (width <= max_characters) {
    out.reserve(out.size() + text.size());
    for_each_piece(text, [&](std::string_view piece, bool escaped, std::size_t) {
      append_piece(out, piece, escaped);
    });
    return;
  }
  if (max_characters < ellipsis.size()) {
    out += ellipsis.substr(0, max_characters);
    return;
  }
  // Whole pieces from the start into half the room (the odd character too),
  // then whole pieces from the end into what the start left: the end is often
  // the telling part (a file name).
  const std::size_t room = max_characters - ellipsis.size();
  std::size_t head = 0;  // characters shown from the start
  bool in_head = true;
  out.reserve(out.size() + 4 * max_characters);
  for_each_piece(text, [&](std::string_view piece, bool escaped, std::size_t shown_to_here) {
    const std::size_t piece_width = escaped ? 4 * piece.size() : 1;
    if (in_head && shown_to_here <= room - room / 2) {
      head = shown_to_here;
      append_piece(out, piece, escaped);
      return;
    }
    if (in_head) {
      in_head = false;
      out += ellipsis;
    }
    if (width - (shown_to_here - piece_width) <= room - head) {
      append_piece(out, piece, escaped);
    }
  });
}
