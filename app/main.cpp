// qmnkeys: the keyboard definition dialogue on the platform's console, and
// the command line around it.
#include <cstdio>
#include <iostream>
#include <memory>
#include <span>
#include <string>

#include "app/command_line.h"
#include "app/dialogue.h"
#include "app/options.h"
#include "app/platform_console.h"
#include "ui/console/host_output.h"

int main(int argc, char** argv) {
  const char* program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const Options options = parse_options(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
  // Everything but the dialogue runs without a terminal, and leaves it alone.
  if (options.action != Action::dialogue) {
    return run_command(options, program_path, std::cin, host_stdout(), host_stderr());
  }
  if (!use_named_config(options, host_stderr())) {
    return exit_cannot_start;
  }
  if (!options.layout.empty()) {
    PlatformConsole::set_layout_option(options.layout);
  }
  std::string error;
  std::unique_ptr<PlatformConsole> terminal = PlatformConsole::open(error);
  if (!terminal) {
    std::fprintf(stderr, "qmnkeys: %s\n", error.c_str());
    return exit_cannot_start;
  }
  set_console(*terminal);
  // The console's exit gives the terminal back as it was found.
  terminal->exit(run_dialogue(argc, argv));
}
