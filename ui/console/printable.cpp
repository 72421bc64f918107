#include "ui/console/printable.h"

#include <vector>

#include "ui/console/utf8.h"

namespace {

constexpr std::string_view ellipsis = "...";

void append_escape(std::string& out, unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string printable(std::string_view text, std::size_t max_characters) {
  std::string out;
  out.reserve(text.size());
  // Where each shown piece (a character or a byte's escape) starts in out,
  // and how many characters it shows.
  struct Piece {
    std::size_t at, width;
  };
  std::vector<Piece> pieces;
  std::size_t width = 0;
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = decode_utf8(text, c);
    Piece piece{out.size(), 1};
    if (length == utf8_invalid || length == utf8_incomplete) {
      length = 1;
      append_escape(out, static_cast<unsigned char>(text[0]));
      piece.width = 4;
    } else if (is_control(c)) {
      for (std::size_t i = 0; i < length; ++i) {
        append_escape(out, static_cast<unsigned char>(text[i]));
      }
      piece.width = 4 * length;
    } else {
      out.append(text.substr(0, length));
    }
    pieces.push_back(piece);
    width += piece.width;
    text.remove_prefix(length);
  }
  if (width <= max_characters) {
    return out;
  }
  if (max_characters < ellipsis.size()) {
    return std::string(ellipsis.substr(0, max_characters));
  }
  // The head gets the odd character; the tail is often the telling part (a
  // file name), so it is kept too.
  const std::size_t room = max_characters - ellipsis.size();
  std::size_t head_end = 0, head_width = 0;
  while (head_end < pieces.size() && head_width + pieces[head_end].width <= room - room / 2) {
    head_width += pieces[head_end++].width;
  }
  std::size_t tail_start = pieces.size(), tail_width = 0;
  while (tail_start > head_end && tail_width + pieces[tail_start - 1].width <= room - head_width) {
    tail_width += pieces[--tail_start].width;
  }
  std::string result = out.substr(0, head_end < pieces.size() ? pieces[head_end].at : out.size());
  result += ellipsis;
  result += out.substr(tail_start < pieces.size() ? pieces[tail_start].at : out.size());
  return result;
}
