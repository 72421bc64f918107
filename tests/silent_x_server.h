// An X display on 127.0.0.1 that never answers: it takes connections and
// says nothing, or (dropping) lets every new connection attempt go
// unanswered, as a host behind a filter does. DISPLAY names it.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

class SilentXServer {
 public:
  enum class Kind { accepting, dropping };

  explicit SilentXServer(Kind kind = Kind::accepting) {
    // X display n listens on port 6000 + n; others may run tests at once.
    for (int display = 100; display < 1000 && display_ < 0; ++display) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // A full accept queue (backlog 0 and one connection waiting) makes the
      // kernel ignore further attempts.
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
          listen(fd, kind == Kind::dropping ? 0 : 16) == 0) {
        listener_ = fd;
        display_ = display;
        if (kind == Kind::dropping) {
          filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
          if (connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            display_ = -1;
        }
      } else {
        close(fd);
      }
    }
  }
  ~SilentXServer() {
    if (filler_ >= 0)
      close(filler_);
    if (listener_ >= 0)
      close(listener_);
  }
  SilentXServer(const SilentXServer&) = delete;
  SilentXServer& operator=(const SilentXServer&) = delete;

  bool ok() const { return display_ >= 0; }
  std::string display() const { return "127.0.0.1:" + std::to_string(display_); }
  // The listening socket: readable once a connection waits to be accepted.
  int listener() const { return listener_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int display_ = -1;
};
