// The keyboard definition dialogue: the program's entry routine.
#pragma once

#include <cstdint>

#include "config/config.h"
#include "ui/console/key_code.h"

// Runs the whole dialogue on the active console; returns the exit status
// (0 after "complete.", 2 after "Aborted.").
int run_dialogue(int argc, char** argv);
// The same on the configuration file already located.
int run_dialogue(ConfigLocation location);

void show_prompt(std::uint16_t set);
void draw_command_row(int command, int row, int attribute);
void draw_command_page(int first_command);
