// The console of the platform built for, chosen in this one place: the
// Windows console on Windows, the terminal elsewhere. Both offer open(),
// open_or_exit(), present() and protocol_name().
#pragma once

#ifdef _WIN32
#include "ui/console/windows/win_console.h"
using PlatformConsole = WinConsole;
#else
#include "ui/console/terminal/terminal_console.h"
using PlatformConsole = TerminalConsole;
#endif
