// The command line: which action, which path, and the one-line error for
// everything it does not take.
#include "app/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(ParseOptions, ActionsPathsAndErrors) {
  const struct {
    std::vector<const char*> args;
    Action action;
    const char* location;   // nullptr: none
    const char* list_file;  // for --import
    const char* error;      // for Action::error
  } cases[] = {
      {{}, Action::dialogue, nullptr, "", ""},
      {{"dos/QM"}, Action::dialogue, "dos/QM", "", ""},
      {{"-h"}, Action::help, nullptr, "", ""},
      {{"--help"}, Action::help, nullptr, "", ""},
      {{"-V"}, Action::version, nullptr, "", ""},
      {{"--vers"}, Action::version, nullptr, "", ""},
      // Help ends the parsing where it stands, as GNU programs do.
      {{"--help", "--bogus"}, Action::help, nullptr, "", ""},
      {{"-Vx"}, Action::version, nullptr, "", ""},
      {{"--list", "a"}, Action::list, "a", "", ""},
      {{"a", "--list"}, Action::list, "a", "", ""},
      {{"--import", "keys.txt", "b"}, Action::import, "b", "keys.txt", ""},
      {{"--import=-"}, Action::import, nullptr, "-", ""},
      {{"--imp", "-", "b"}, Action::import, "b", "-", ""},
      {{"--", "--list"}, Action::dialogue, "--list", "", ""},
      {{"-"}, Action::dialogue, "-", "", ""},
      {{"--bogus"}, Action::error, nullptr, "", "unknown option '--bogus'"},
      {{"-x"}, Action::error, nullptr, "", "unknown option '-x'"},
      {{"-hx"}, Action::help, nullptr, "", ""},
      {{"-xh"}, Action::error, nullptr, "", "unknown option '-x'"},
      {{"a", "b"}, Action::error, nullptr, "", "a second path 'b' (only one FILE or DIR)"},
      {{"--", "a", "b"}, Action::error, nullptr, "", "a second path 'b' (only one FILE or DIR)"},
      {{"--import"}, Action::error, nullptr, "", "option '--import' needs a LIST"},
      {{"--list=x"}, Action::error, nullptr, "", "option '--list' takes no value"},
      {{"--list", "--import", "k"},
       Action::error,
       nullptr,
       "",
       "--list and --import cannot be used together"},
      {{"--"}, Action::dialogue, nullptr, "", ""},
      {{"---"}, Action::error, nullptr, "", "unknown option '---'"},
      {{"--layout", "de", "a"}, Action::dialogue, "a", "", ""},
      {{"--layout=fr(azerty)", "--list"}, Action::list, nullptr, "", ""},
      {{"--layout"}, Action::error, nullptr, "", "option '--layout' needs a LAYOUT"},
      {{"--layout="}, Action::error, nullptr, "", "option '--layout' needs a LAYOUT"},
      {{"--l"}, Action::error, nullptr, "", "ambiguous option '--l'"},
  };
  for (const auto& row : cases) {
    std::string trace;
    for (const char* arg : row.args) {
      trace += std::string(arg) + " ";
    }
    SCOPED_TRACE(trace);
    const Options options = parse_options(row.args);
    EXPECT_EQ(options.action, row.action);
    EXPECT_EQ(options.error, row.error);
    if (row.action == Action::error) {
      continue;
    }
    EXPECT_EQ(options.location.has_value(), row.location != nullptr);
    if (row.location != nullptr && options.location) {
      EXPECT_EQ(*options.location, row.location);
    }
    EXPECT_EQ(options.list_file, row.list_file);
  }
}

TEST(ParseOptions, LayoutIsKeptBesideTheAction) {
  const std::vector<const char*> args = {"--layout", "fr(azerty)", "dos"};
  const Options options = parse_options(args);
  EXPECT_EQ(options.action, Action::dialogue);
  EXPECT_EQ(options.layout, "fr(azerty)");
  EXPECT_EQ(options.location.value_or(""), "dos");
}

TEST(ParseOptions, HelpNamesEveryOption) {
  for (const char* option :
       {"--list", "--import LIST", "--layout LAYOUT", "-h, --help", "-V, --version", "--"}) {
    EXPECT_NE(usage_text().find(option), std::string::npos) << option;
  }
}

// An 80-column line wraps in an 80-column console and leaves a blank line.
TEST(ParseOptions, HelpFitsAnEightyColumnConsoleAndItsUsageLinesNameTheLayout) {
  std::istringstream text(usage_text());
  std::string usage;
  bool in_usage = true;
  for (std::string line; std::getline(text, line);) {
    EXPECT_LT(line.size(), 80u) << line;
    in_usage = in_usage && (line.starts_with("Usage: ") || line.starts_with("       qmnkeys"));
    if (in_usage) {
      usage += line + '\n';
    }
  }
  EXPECT_NE(usage.find("qmnkeys [--layout LAYOUT"), std::string::npos) << usage;
}

}  // namespace
