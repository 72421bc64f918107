// qmnkeys-keylog: every word the console stores, raw, appended to a file: the
// measuring end of tools/measure-terminal-layout, which types the keys.
// Usage: qmnkeys-keylog [--layout LAYOUT[(VARIANT)]] LOG
// Each word read with INT 16h function 10h is written as four hex digits and a
// newline, after a first line READY.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/console/console_factory.h"

int main(int argc, char** argv) {
  int first = 1;
  ConsoleOptions options;
  if (argc > 2 && std::string_view(argv[1]) == "--layout") {
    options.layout = argv[2];
    first = 3;
  }
  if (argc != first + 1 || argv[first][0] == '-') {
    std::fprintf(stderr, "usage: qmnkeys-keylog [--layout LAYOUT[(VARIANT)]] LOG\n");
    return 2;
  }
  // Appending: another writer's marks land between the words.
  std::FILE* log = std::fopen(argv[first], "a");
  if (log == nullptr) {
    std::perror(argv[first]);
    return 1;
  }
  HostConsole& pc = open_console_or_exit(options, "qmnkeys-keylog");
  std::fputs("READY\n", log);
  std::fflush(log);
  for (;;) {
    std::fprintf(log, "%04X\n", pc.key_read(true));
    if (std::fflush(log) != 0)
      return 1;
  }
}
