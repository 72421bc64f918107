// A console takes UTF-16 through WriteConsoleW, shown right in any code page;
// narrow bytes it would read in its code page, and UTF-8 shows as junk. A
// file or a pipe gets the bytes, through the C library as before (text mode:
// lines end in CR LF).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

#include "ui/console/host_output.h"

namespace {

bool write_text(DWORD which, std::FILE* file, std::string_view text) {
  const HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  }
  std::fflush(file);  // what the C library holds comes first
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done), &written,
                       nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return true;
}

}  // namespace

std::ostream& host_stdout() {
  static Utf8WriterBuf buffer(
      [](std::string_view text) { return write_text(STD_OUTPUT_HANDLE, stdout, text); });
  static std::ostream stream(&buffer);
  return stream;
}

std::ostream& host_stderr() {
  static Utf8WriterBuf buffer(
      [](std::string_view text) { return write_text(STD_ERROR_HANDLE, stderr, text); });
  static std::ostream stream(&buffer);
  stream.setf(std::ios::unitbuf);  // unbuffered, as std::cerr
  return stream;
}
