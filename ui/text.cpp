// The toolkit's small text routines: centring, trimming, digit grouping and
// the upper-case form of a key's character.
#include "ui/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t max_text = 81;

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const char* center_text(const char* text, int width) {
  static char result[max_text + 1];
  const int length = static_cast<int>(std::min(std::strlen(text), max_text));
  const int blanks = std::clamp(width / 2 - length / 2, 0, static_cast<int>(max_text) - length);
  std::memset(result, ' ', static_cast<std::size_t>(blanks));
  std::memcpy(result + blanks, text, static_cast<std::size_t>(length));
  result[blanks + length] = '\0';
  return result;
}

char* trim_right(char* string, const char* c) {
  if (c[0] == '\0' || c[1] != '\0') {
    return string;
  }
  std::size_t length = std::strlen(string);
  while (length > 0 && string[length - 1] == c[0]) {
    string[--length] = '\0';
  }
  return string;
}

char* trim_left(char* string, const char* c) {
  if (c[0] == '\0') {
    return string;
  }
  std::size_t leading = 0;
  while (string[leading] == c[0]) {
    ++leading;
  }
  std::memmove(string, string + leading, std::strlen(string + leading) + 1);
  return string;
}

char* trim(char* string, const char* c) {
  return trim_left(trim_right(string, c), c);
}

const char* format_thousands(std::int32_t value) {
  // "-2147483648" is 11 characters; 2,147,483,647 is 13.
  static char result[16];
  if (value <= 999) {
    std::snprintf(result, sizeof result, "%ld", static_cast<long>(value));
    return result;
  }
  char digits[12];
  const int count = std::snprintf(digits, sizeof digits, "%ld", static_cast<long>(value));
  char* out = result;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && (count - i) % 3 == 0) {
      *out++ = ',';
    }
    *out++ = digits[i];
  }
  *out = '\0';
  return result;
}

int upper_key_char(KeyCode key) {
  return static_cast<unsigned char>(ascii_upper(static_cast<char>(low_byte(key))));
}
