// What the command line asks for besides the dialogue: help, version, --list,
// --import, and the configuration file it names. None of it needs a terminal.
#pragma once

#include <iosfwd>

#include "app/options.h"
#include "config/config.h"

// Bad arguments, like a terminal that cannot be used.
inline constexpr int exit_cannot_start = 3;
// --list or --import did not do its work; nothing was written.
inline constexpr int exit_failed = 4;

// The configuration file: the file or directory options name, else the one
// beside the program; false, with why on err, when the named one cannot be
// used.
bool locate_named_config(const Options& options, const char* program_path, ConfigLocation& location,
                         std::ostream& err);

// Runs any action but the dialogue; returns the exit status.
int run_command(const Options& options, const char* program_path, std::istream& in,
                std::ostream& out, std::ostream& err);
