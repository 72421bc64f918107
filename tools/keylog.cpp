// qmnkeys-keylog: every word the console stores, raw, appended to a file: the
// measuring end of tools/measure-terminal-layout, which types the keys.
// Usage: qmnkeys-keylog [--layout LAYOUT[(VARIANT)]] LOG
// Each word read with INT 16h function 10h is written as four hex digits and a
// newline, the file opened for appending (the script writes its marks there).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "app/platform_console.h"

int main(int argc, char** argv) {
  int first = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--layout") {
    PlatformConsole::set_layout_option(argv[2]);
    first = 3;
  }
  if (argc != first + 1 || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: qmnkeys-keylog [--layout LAYOUT[(VARIANT)]] LOG\n");
    return 2;
  }
  const int log = open(argv[first], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log < 0) {
    std::perror(argv[first]);
    return 1;
  }
  PlatformConsole& pc = PlatformConsole::open_or_exit("qmnkeys-keylog");
  if (write(log, "READY\n", 6) != 6)
    return 1;
  char line[8];
  for (;;) {
    const std::uint16_t word = pc.key_read(true);
    std::snprintf(line, sizeof line, "%04X\n", word);
    if (write(log, line, 5) != 5)
      return 1;
  }
}
