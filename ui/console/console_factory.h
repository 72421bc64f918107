// The one place that chooses the console for the host the program runs on,
// at run time, from the backends built for it. Only its source includes a
// backend, so the program and the tools build unchanged everywhere.
#pragma once

#include <memory>
#include <string>

#include "ui/console/host_console.h"

// Opens the host's console: the Windows console on Windows, the page in a
// browser, a terminal on standard input and output elsewhere. nullptr, with a one-line reason in
// error and the host as it was, when none opens.
std::unique_ptr<HostConsole> open_console(const ConsoleOptions& options, std::string& error);

// As open_console, made the active console and kept for the rest of the
// program; when none opens, "program: reason" on stderr and exit status 3.
HostConsole& open_console_or_exit(const ConsoleOptions& options, const char* program);
