#include "ui/console/terminal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace terminal_signals {
namespace {

volatile sig_atomic_t quit = 0;  // SIGTERM or SIGHUP
volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t suspend_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;

// Prepared for the crash handlers, which may only write and tcsetattr.
termios original_settings;
bool have_original = false;
char crash_restore[512];
std::size_t crash_restore_length = 0;
void (*volatile crash_hook)() = nullptr;

int wake_pipe[2] = {-1, -1};

constexpr int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGTSTP, SIGCONT, SIGWINCH};
constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,    SIGILL,
                                 SIGTRAP, SIGSYS,  SIGQUIT, SIGXCPU,   SIGXFSZ,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF};
constexpr int leaving_ignored[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

extern "C" void on_signal(int signo) {
  int saved = errno;
  if (wake_pipe[1] >= 0)
    (void)!::write(wake_pipe[1], "", 1);
  errno = saved;
  switch (signo) {
    case SIGTERM:
    case SIGHUP:
      quit = signo;
      break;
    case SIGINT:
      interrupted = 1;
      break;
    case SIGTSTP:
      suspend_requested = 1;
      break;
    case SIGCONT:
      continued = 1;
      break;
    case SIGWINCH:
      resized = 1;
      break;
    default:
      break;
  }
}

extern "C" void on_crash(int signo) {
  // Async-signal-safe only: the bytes were prepared at start.
  if (crash_hook != nullptr)
    crash_hook();
  write_all(std::string_view(crash_restore, crash_restore_length));
  if (have_original)
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &original_settings);
  signal(signo, SIG_DFL);
  raise(signo);
}

bool take(volatile sig_atomic_t& flag) {
  if (!flag)
    return false;
  flag = 0;
  return true;
}

}  // namespace

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool open_wake_pipe() {
  return wake_pipe[0] >= 0 || pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

int wake_fd() {
  return wake_pipe[0];
}

void clear_wake() {
  char buffer[64];
  while (::read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

void install() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_signal;
  action.sa_flags = 0;  // poll() comes back with EINTR
  for (int s : handled_signals)
    sigaction(s, &action, nullptr);
  struct sigaction crash {};
  sigemptyset(&crash.sa_mask);
  crash.sa_handler = on_crash;
  crash.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int s : crash_signals) {
    struct sigaction old {};
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(s, &crash, nullptr);
  }
}

void restore_defaults() {
  for (int s : handled_signals)
    signal(s, SIG_DFL);
  for (int s : crash_signals)
    signal(s, SIG_DFL);
}

void ignore_while_leaving() {
  for (int s : leaving_ignored)
    signal(s, SIG_IGN);
}

bool save_terminal_settings() {
  have_original = tcgetattr(STDIN_FILENO, &original_settings) == 0;
  return have_original;
}

const termios* saved_terminal_settings() {
  return have_original ? &original_settings : nullptr;
}

void set_crash_restore(std::string_view bytes) {
  crash_restore_length = std::min(bytes.size(), sizeof crash_restore);
  std::memcpy(crash_restore, bytes.data(), crash_restore_length);
}

void set_crash_hook(void (*hook)()) {
  crash_hook = hook;
}

int quit_signal() {
  return quit;
}

void set_quit_signal(int signo) {
  quit = signo;
}

bool take_interrupt() {
  return take(interrupted);
}
bool take_suspend() {
  return take(suspend_requested);
}
bool take_continued() {
  return take(continued);
}
bool take_resized() {
  return take(resized);
}

}  // namespace terminal_signals
