// The host's own standard output and standard error, for what a program says
// without a console of its own (--help, --list, its messages). Text goes in
// as UTF-8: a console shows its characters whatever its code page, a file or
// a pipe gets the bytes themselves. Not the virtual PC's standard output,
// which is teletype into screen memory.
#pragma once

#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

// One body per host: the streams as std::cout and std::cerr where bytes are
// all a terminal takes, through the console's own characters on Windows.
std::ostream& host_stdout();
std::ostream& host_stderr();

// A stream buffer that hands its text on in whole UTF-8 characters, at every
// flush and when much has gathered, so that a writer that converts it never
// sees a character cut in two. What is still held at destruction goes as it is.
class Utf8WriterBuf : public std::streambuf {
 public:
  // write: true when all of the text was written.
  using Writer = std::function<bool(std::string_view)>;
  explicit Utf8WriterBuf(Writer write) : write_(std::move(write)) {}
  ~Utf8WriterBuf() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  bool hand_on(bool everything);

  Writer write_;
  std::string held_;
};
