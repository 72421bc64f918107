/* vtstate TTY: the virtual console's keyboard mode and NumLock, one line, for
 * the test driver ("K_UNICODE NumLock off"). Status 3 when TTY is no VT. */
#include <fcntl.h>
#include <linux/kd.h>
#include <stdio.h>
#include <sys/ioctl.h>

int main(int argc, char** argv) {
  static const char* names[] = {"K_RAW", "K_XLATE", "K_MEDIUMRAW", "K_UNICODE", "K_OFF"};
  int fd = open(argc > 1 ? argv[1] : "/dev/tty1", O_RDONLY | O_NOCTTY);
  int mode = 0;
  char flags = 0;
  if (fd < 0 || ioctl(fd, KDGKBMODE, &mode) != 0 || ioctl(fd, KDGKBLED, &flags) != 0) {
    puts("not a virtual console");
    return 3;
  }
  printf("%s NumLock %s\n", mode >= 0 && mode <= 4 ? names[mode] : "K_?",
         (flags & K_NUMLOCK) ? "on" : "off");
  return 0;
}
