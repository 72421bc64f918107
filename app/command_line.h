// What the command line asks for besides the dialogue: help, version, --list,
// --import, and the configuration file it names. None of it needs a terminal.
#pragma once

#include <iosfwd>

#include "app/options.h"

// Bad arguments, like a terminal that cannot be used.
inline constexpr int exit_cannot_start = 3;
// --list or --import did not do its work; nothing was written.
inline constexpr int exit_failed = 4;

// Makes the file or directory named by options the configuration file; false,
// with why on err, when it cannot be.
bool use_named_config(const Options& options, std::ostream& err);

// Runs any action but the dialogue; returns the exit status.
int run_command(const Options& options, const char* program_path, std::istream& in,
                std::ostream& out, std::ostream& err);
