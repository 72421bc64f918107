// A terminal, a file and a pipe all take the UTF-8 bytes as they are.
#include <iostream>

#include "ui/console/host_output.h"

std::ostream& host_stdout() {
  return std::cout;
}

std::ostream& host_stderr() {
  return std::cerr;
}
