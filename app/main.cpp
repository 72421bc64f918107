// qmnkeys: the keyboard definition dialogue on the platform's console, and
// the command line around it.
#include <iostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/dialogue.h"
#include "app/emulator_settings.h"
#include "app/options.h"
#include "ui/console/console_factory.h"
#include "ui/console/host.h"
#include "ui/console/host_output.h"

int main(int host_argc, char** host_argv) {
  // Taken once, in UTF-8: a folder named on the command line is then the one
  // meant on every host.
  std::vector<std::string> arguments = program_arguments(host_argc, host_argv);
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
  }
  const char* program_path = argv.empty() ? "" : argv.front();
  const Options options =
      parse_options(std::span<const char* const>(argv).subspan(argv.empty() ? 0 : 1));
  // Everything but the dialogue runs without a terminal, and leaves it alone.
  if (options.action != Action::dialogue) {
    return run_command(options, program_path, std::cin, host_stdout(), host_stderr());
  }
  ConfigLocation location;
  if (!locate_named_config(options, program_path, location, host_stderr())) {
    return exit_cannot_start;
  }
  // Told before the console takes the screen: the lines stay above the
  // program's closing line.
  const EmulatorSettings emulator =
      use_emulator_settings(options.emulator_config, host_stderr(), "qmnkeys");
  HostConsole& host = open_console_or_exit(
      ConsoleOptions{options.layout, emulator.dos_layout, !options.no_raw_keys.empty()}, "qmnkeys");
  // The console's exit gives the terminal back as it was found.
  host.exit(run_dialogue(std::move(location)));
}
