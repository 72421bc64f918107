// qmnkeys: the keyboard definition dialogue on the platform's console, and
// the command line around it.
#include <iostream>
#include <span>

#include "app/command_line.h"
#include "app/dialogue.h"
#include "app/options.h"
#include "ui/console/console_factory.h"

int main(int argc, char** argv) {
  const char* program_path = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const Options options = parse_options(
      std::span<const char* const>(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0));
  // Everything but the dialogue runs without a terminal, and leaves it alone.
  if (options.action != Action::dialogue) {
    return run_command(options, program_path, std::cin, std::cout, std::cerr);
  }
  if (!use_named_config(options, std::cerr)) {
    return exit_cannot_start;
  }
  HostConsole& host = open_console_or_exit(ConsoleOptions{options.layout}, "qmnkeys");
  // The console's exit gives the terminal back as it was found.
  host.exit(run_dialogue(argc, argv));
}
