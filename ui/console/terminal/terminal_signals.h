// The terminal console's signals: handlers that only note what came and wake
// the input pump, crash handlers that give the terminal back before the
// signal takes its course, and the quiet the exit needs. One terminal console
// per process, so this state is the process's.
#pragma once

#include <termios.h>

#include <string_view>

namespace terminal_signals {

// Writes all of it to standard output, as the terminal console always
// writes; async-signal-safe, for the crash handlers too.
void write_all(std::string_view bytes);

// A pipe written by every handler, so that a sleeping poll() wakes at once.
// False when it cannot be made.
bool open_wake_pipe();
int wake_fd();
void clear_wake();

// Ours for the job-control, resize and ending signals; crash handlers for
// every signal whose default ends the program (one ignored at start stays
// ignored). Installed before ncurses looks, so that it installs none.
void install();
void restore_defaults();
// For the way out: the interrupt and job-control signals ignored, so that a
// Ctrl-C, Ctrl-\ or Ctrl-Z reaching the terminal once its own settings are
// back cannot end or stop the program before its own status.
void ignore_while_leaving();

// What the crash handlers write and set before the signal ends the program.
// The terminal settings are read at start (false when stdin has none).
bool save_terminal_settings();
const termios* saved_terminal_settings();
void set_crash_restore(std::string_view bytes);
// Run first by the crash handlers (async-signal-safe): a key source's way
// back to the keyboard mode it found. nullptr for none.
void set_crash_hook(void (*hook)());

// SIGTERM or SIGHUP (the number), or 0. A terminal that reads as end of file
// counts as a hangup.
int quit_signal();
void set_quit_signal(int signo);
// Each true once per arrival: SIGINT, SIGTSTP, SIGCONT, SIGWINCH.
bool take_interrupt();
bool take_suspend();
bool take_continued();
bool take_resized();

}  // namespace terminal_signals
