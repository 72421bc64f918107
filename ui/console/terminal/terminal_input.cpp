#include "ui/console/terminal/terminal_input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "ui/console/terminal/terminal_signals.h"

long long monotonic_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bool TerminalInput::wait(int timeout_ms) {
  if (int esc = esc_timeout(); esc >= 0 && (timeout_ms < 0 || esc < timeout_ms))
    timeout_ms = esc;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {terminal_signals::wake_fd(), POLLIN, 0}};
  if (::poll(fds, 2, timeout_ms) <= 0)
    return false;
  if (fds[1].revents & POLLIN)
    terminal_signals::clear_wake();
  return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// The descriptor stays blocking (its open file is the shell's too), so it is
// read only when poll() says so; one buffer a call, so that a flood of input
// costs one buffer's events at a time.
void TerminalInput::read(std::vector<TermEvent>& events) {
  char buffer[4096];
  for (pollfd fd{STDIN_FILENO, POLLIN, 0}; ::poll(&fd, 1, 0) > 0;) {
    ssize_t n = (fd.revents & POLLIN) ? ::read(STDIN_FILENO, buffer, sizeof buffer) : -1;
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // The terminal has gone: end as a hangup does, rather than spin on a
      // descriptor that is always readable.
      terminal_signals::set_quit_signal(SIGHUP);
      break;
    }
    decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), events);
    last_byte_ms_ = monotonic_ms();
    break;
  }
  if (decoder_.pending()) {
    long long waited = monotonic_ms() - last_byte_ms_;
    if (waited >= esc_wait_ms)
      decoder_.elapsed(static_cast<unsigned>(waited), events);
  }
}

int TerminalInput::esc_timeout() const {
  if (!decoder_.pending())
    return -1;
  long long left = static_cast<long long>(esc_wait_ms) - (monotonic_ms() - last_byte_ms_);
  return left < 0 ? 0 : static_cast<int>(left) + 1;
}
