// qmnkeys: the keyboard definition dialogue on the platform's console.
#include <cstdio>
#include <memory>
#include <string>

#include "app/dialogue.h"
#include "app/platform_console.h"

namespace {
// When the console cannot be taken over (not a terminal, no cursor
// addressing, no Windows console).
constexpr int cannot_start = 3;
}  // namespace

int main(int argc, char** argv) {
  std::string error;
  std::unique_ptr<PlatformConsole> terminal = PlatformConsole::open(error);
  if (!terminal) {
    std::fprintf(stderr, "qmnkeys: %s\n", error.c_str());
    return cannot_start;
  }
  set_console(*terminal);
  // The console's exit gives the terminal back as it was found.
  terminal->exit(run_dialogue(argc, argv));
}
