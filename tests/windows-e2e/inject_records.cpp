// qmnkeys-inject-records: key records written with WriteConsoleInputW into a
// console where qmnkeys-keylog runs, and the words it stored, keystroke by
// keystroke: the Windows end of tools/measure-windows-layout.
// Usage: qmnkeys-inject-records KEYLOG LAYOUT RECORDS LOG
//   KEYLOG: the program, a Linux path; LAYOUT: its --layout; RECORDS and LOG:
//   Windows paths. Each line of RECORDS is one keystroke: key presses
//   "vk:scan:char:state" (hex) separated by blanks. Prints one line per
//   keystroke: the words stored for it, blank-separated.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/windows-e2e/console_session.h"

namespace {

// F12 after each keystroke: its word (8600h) closes the keystroke's words.
constexpr ConsoleKey marker{0x7B, 0x58, 0, 0};
constexpr const char* marker_word = "8600";

std::wstring wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

std::vector<std::string> log_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

std::size_t markers_in(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& line : lines)
    n += line == marker_word;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: qmnkeys-inject-records KEYLOG LAYOUT RECORDS LOG\n");
    return 2;
  }
  std::vector<std::vector<ConsoleKey>> keystrokes;
  std::ifstream records(argv[3]);
  for (std::string line; std::getline(records, line);) {
    std::istringstream presses(line);
    std::vector<ConsoleKey> keys;
    for (std::string press; presses >> press;) {
      unsigned vk = 0, scan = 0, ch = 0, state = 0;
      if (std::sscanf(press.c_str(), "%x:%x:%x:%x", &vk, &scan, &ch, &state) != 4)
        return 2;
      keys.push_back({static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan),
                      static_cast<wchar_t>(ch), state});
    }
    keystrokes.push_back(keys);
  }
  DeleteFileA(argv[4]);
  ConsoleSession s(argv[1], {L"", {}, L"", L"--layout " + wide(argv[2]) + L" " + wide(argv[4]), 0});
  for (int i = 0; i < 100 && log_lines(argv[4]).empty(); ++i)
    Sleep(100);
  for (const std::vector<ConsoleKey>& keys : keystrokes) {
    s.type(keys);
    s.press(marker);
  }
  std::vector<std::string> lines;
  for (int i = 0; i < 300; ++i) {
    lines = log_lines(argv[4]);
    if (markers_in(lines) >= keystrokes.size())
      break;
    Sleep(100);
  }
  std::string words;
  for (const std::string& line : lines) {
    if (line == "READY")
      continue;
    if (line == marker_word) {
      std::printf("%s\n", words.c_str());
      words.clear();
    } else {
      words += (words.empty() ? "" : " ") + line;
    }
  }
  return markers_in(lines) == keystrokes.size() ? 0 : 1;
}
