#include "ui/console/console_factory.h"

#include <cstdio>
#include <cstdlib>

#if defined(__EMSCRIPTEN__)
#include "ui/console/web/web_console.h"
#elif defined(_WIN32)
#include "ui/console/windows/win_console.h"
#else
#include "ui/console/terminal/terminal_console.h"
#endif
#ifdef QMN_VT_KEYS
#include "ui/console/vt/vt_keyboard.h"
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
#if defined(__EMSCRIPTEN__)
    open_backend<WebConsole>,
#elif defined(_WIN32)
    open_backend<WinConsole>,
#else
    open_backend<TerminalConsole>,
#endif
};

// The key codes of a Linux virtual console, unless the user turned them off.
KeySourceOpener key_source_for(const ConsoleOptions& options) {
#ifdef QMN_VT_KEYS
  const char* off = std::getenv("QMNKEYS_NO_RAW_KEYS");
  if (!options.no_raw_keys && !(off != nullptr && *off != '\0' && std::string(off) != "0"))
    return open_vt_keyboard;
#endif
  (void)options;
  return nullptr;
}

}  // namespace

std::unique_ptr<HostConsole> open_console(const ConsoleOptions& asked, std::string& error) {
  ConsoleOptions options = asked;
  options.key_source = key_source_for(asked);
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
