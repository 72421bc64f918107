#include "ui/console/host_output.h"

namespace {

// Gathered beyond this, text goes on without waiting for a flush.
constexpr std::size_t hand_on_size = 4096;

// How much of text ends in whole characters: an unfinished sequence at the
// end waits for the rest of it.
std::size_t whole_characters(std::string_view text) {
  const std::size_t back = text.size() < 4 ? text.size() : 4;
  for (std::size_t i = 1; i <= back; ++i) {
    const auto byte = static_cast<unsigned char>(text[text.size() - i]);
    if ((byte & 0xC0) == 0x80) {
      continue;  // inside a character
    }
    const std::size_t length = byte >= 0xF8   ? 1  // not a lead byte
                               : byte >= 0xF0 ? 4
                               : byte >= 0xE0 ? 3
                               : byte >= 0xC0 ? 2
                                              : 1;
    return length > i ? text.size() - i : text.size();
  }
  return text.size();  // not UTF-8: nothing to wait for
}

}  // namespace

Utf8WriterBuf::~Utf8WriterBuf() {
  hand_on(true);
}

Utf8WriterBuf::int_type Utf8WriterBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  held_ += traits_type::to_char_type(c);
  if (held_.size() >= hand_on_size && !hand_on(false)) {
    return traits_type::eof();
  }
  return c;
}

std::streamsize Utf8WriterBuf::xsputn(const char* text, std::streamsize size) {
  held_.append(text, static_cast<std::size_t>(size));
  if (held_.size() >= hand_on_size && !hand_on(false)) {
    return 0;
  }
  return size;
}

int Utf8WriterBuf::sync() {
  return hand_on(false) ? 0 : -1;
}

bool Utf8WriterBuf::hand_on(bool everything) {
  const std::size_t size = everything ? held_.size() : whole_characters(held_);
  if (size == 0) {
    return true;
  }
  const bool written = write_(std::string_view(held_).substr(0, size));
  held_.erase(0, size);
  return written;
}
