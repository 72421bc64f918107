// Prints the command list as the program shows it from factory settings, as
// UTF-8 text, for the README: the real screen, not a drawing of it.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/dialogue.h"
#include "ui/console/scripted_console.h"

int main() {
  // An empty directory, so no QMN.CFG is found and nothing is written.
  std::string dir = (std::filesystem::temp_directory_path() / "qmnkeys-picture-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror("qmnkeys-screen-picture: mkdtemp");
    return 1;
  }
  std::string program = dir + "/qmnkeys";

  ScriptedConsole console;
  set_console(console);
  // Past the help screen and the keyboard type; the script ends at the list.
  console.press(PcKey::space).press(PcKey::enter);
  char* argv[] = {program.data(), nullptr};
  const int ended = console.run([&] { run_dialogue(1, argv); });
  std::filesystem::remove_all(dir);
  if (ended != -2) {
    std::fputs("qmnkeys-screen-picture: the dialogue did not reach the command list\n", stderr);
    return 1;
  }
  // The screen as it stood when the program waited for the next key.
  std::fputs(screen_text(console.screen()).c_str(), stdout);
  return 0;
}
