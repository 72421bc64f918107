#include "ui/console/vt/vt_keyboard.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "ui/console/dos_keyboard.h"
#include "ui/console/vt/vt_key_map.h"

namespace {

// What was found, for the crash handlers and the guard: plain values, set
// before the switch.
int found_mode = K_XLATE;
unsigned char found_flags = 0;  // KDGKBLED: the kernel's lock state
volatile sig_atomic_t switched = 0;

void restore_found() {
  if (!switched)
    return;
  switched = 0;
  ioctl(STDIN_FILENO, KDSKBMODE, found_mode);
  ioctl(STDIN_FILENO, KDSKBLED, found_flags);
  ioctl(STDIN_FILENO, KDSETLED, 0xFF);  // the LEDs follow the locks again
}

// The guard: a process that outlives a SIGKILL of the program. It holds the
// console open and waits on a pipe only the program writes; end of file
// without the program's word that it gave the keyboard back means the
// program is gone, and the guard sets the mode it found. A child stays in
// the console's session, which the switch needs (a user may switch only
// the console that is the controlling terminal), and in a process group of
// its own, so that a kill of the program's job spares it.
class Guard {
 public:
  void start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
      return;
    const pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return;
    }
    if (pid == 0)
      watch(fds[0]);  // never returns
    close(fds[0]);
    write_end_ = fds[1];
  }
  // The program restored the keyboard itself: the guard ends.
  void release() {
    if (write_end_ < 0)
      return;
    (void)!write(write_end_, "q", 1);
    close(write_end_);
    write_end_ = -1;
  }

 private:
  [[noreturn]] static void watch(int read_end) {
    for (int s : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM, SIGTTOU, SIGTTIN, SIGPIPE})
      signal(s, SIG_IGN);
    setpgid(0, 0);
    prctl(PR_SET_NAME, "qmnkeys-guard");  // as ps shows it: not the program to end
    for (int fd = 1; fd < 1024; ++fd)
      if (fd != read_end)
        close(fd);
    char word = 0;
    ssize_t n;
    while ((n = read(read_end, &word, 1)) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
      restore_found();
      // Key codes still queued would reach the shell as text.
      tcflush(STDIN_FILENO, TCIFLUSH);
    }
    _exit(0);
  }

  int write_end_ = -1;
};

class VtKeyboard final : public KeySource {
 public:
  const char* protocol_name() const override { return "Linux console key codes (medium raw)"; }

  bool enter() override {
    if (switched)
      return true;
    if (ioctl(STDIN_FILENO, KDGKBMODE, &found_mode) != 0 ||
        ioctl(STDIN_FILENO, KDGKBLED, &found_flags) != 0)
      return false;
    if (ioctl(STDIN_FILENO, KDSKBMODE, K_MEDIUMRAW) != 0)
      return false;
    switched = 1;
    guard_.start();
    locks_from_kernel_ = true;
    return true;
  }

  void leave() override {
    guard_.release();
    restore_found();
  }

  SignalSafeLeave signal_safe_leave() const override { return restore_found; }

  Read read(DosKeyboard& keyboard, bool drop_keys) override {
    Read result;
    if (locks_from_kernel_) {
      // The locks as the console had them, since the kernel keeps them no more.
      keyboard.shift_state(
          shift_scroll_lock | shift_num_lock | shift_caps_lock,
          static_cast<std::uint8_t>(((found_flags & K_SCROLLLOCK) ? shift_scroll_lock : 0) |
                                    ((found_flags & K_NUMLOCK) ? shift_num_lock : 0) |
                                    ((found_flags & K_CAPSLOCK) ? shift_caps_lock : 0)));
      locks_from_kernel_ = false;
    }
    unsigned char buffer[256];
    ssize_t n;
    while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      result.hangup = true;
      return result;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const VtKeyMap::Action action = map_.feed(buffer[i], keyboard, drop_keys);
      if (action.ctrl_break)
        result.ctrl_break = true;
      if (action.switch_to_console > 0 &&
          ioctl(STDIN_FILENO, VT_ACTIVATE, action.switch_to_console) == 0)
        map_.release_all(keyboard);
    }
    const std::uint8_t leds = vt_leds_for(keyboard.shift_flags());
    if (leds != leds_) {
      ioctl(STDIN_FILENO, KDSETLED, leds);
      leds_ = leds;
    }
    return result;
  }

 private:
  VtKeyMap map_;
  Guard guard_;
  bool locks_from_kernel_ = false;
  int leds_ = -1;
};

}  // namespace

std::unique_ptr<KeySource> open_vt_keyboard() {
  int mode = 0;
  if (ioctl(STDIN_FILENO, KDGKBMODE, &mode) != 0)
    return nullptr;
  // Setting the mode it has asks the kernel's permission and changes nothing.
  if (ioctl(STDIN_FILENO, KDSKBMODE, mode) != 0)
    return nullptr;
  return std::make_unique<VtKeyboard>();
}
