#include "ui/console/console_factory.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "ui/console/windows/win_console.h"
#else
#include "ui/console/terminal/terminal_console.h"
#endif

namespace {

using Opener = std::unique_ptr<HostConsole> (*)(const ConsoleOptions&, std::string&);

template <ConsoleBackend Console>
std::unique_ptr<HostConsole> open_backend(const ConsoleOptions& options, std::string& error) {
  return Console::open(options, error);
}

// The backends of this host, tried in order: one that does not fit says why
// and the next is tried, so the most general comes last and its reason is
// the one told.
constexpr Opener backends[] = {
#ifdef _WIN32
    open_backend<WinConsole>,
#else
    open_backend<TerminalConsole>,
#endif
};

}  // namespace

std::unique_ptr<HostConsole> open_console(const ConsoleOptions& options, std::string& error) {
  for (Opener open : backends) {
    error.clear();
    if (std::unique_ptr<HostConsole> console = open(options, error))
      return console;
  }
  return nullptr;
}

HostConsole& open_console_or_exit(const ConsoleOptions& options, const char* program) {
  // Destroyed only after main, as the program ends: a backend's way out
  // then is as quiet as an exit's.
  static std::unique_ptr<HostConsole> opened;
  std::string error;
  opened = open_console(options, error);
  if (!opened) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    std::exit(3);
  }
  set_console(*opened);
  return *opened;
}
