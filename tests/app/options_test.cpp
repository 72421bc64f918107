// The command lines: which action, which path, and the one-line error for
// everything they do not take; the help read from the same rows.
#include "app/options.h"

#include <gtest/gtest.h>

#include <array>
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

TEST(ParseOptions, NoRawKeysIsAFlagBesideTheAction) {
  const std::vector<const char*> with = {"--no-raw-keys", "--list", "dos"};
  const Options options = parse_options(with);
  EXPECT_EQ(options.action, Action::list);
  EXPECT_FALSE(options.no_raw_keys.empty());
  EXPECT_TRUE(parse_options(std::vector<const char*>{"dos"}).no_raw_keys.empty());
  EXPECT_EQ(parse_options(std::vector<const char*>{"--no-raw-keys=1"}).error,
            "option '--no-raw-keys' takes no value");
}

TEST(ParseOptions, HelpNamesEveryOption) {
  for (const char* option : {"--list", "--import LIST", "--layout LAYOUT", "--no-raw-keys",
                             "-h, --help", "-V, --version", "--"}) {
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

// A command line with what qmnkeys' rows lack: a short option with a value,
// a help text of several lines, names too long for the column.
constexpr std::array test_rows = {
    OptionRow{'k', "keyboard-type", "TYPE", Action::dialogue, &Options::layout, "N or E"},
    OptionRow{'i', "import", "LIST", Action::import, &Options::list_file, "first line\nsecond"},
    OptionRow{0, "list", "", Action::list, nullptr, "the keys"},
    OptionRow{0, "a-very-long-option", "VALUE[(MORE)]", Action::dialogue, &Options::layout,
              "wraps"},
    OptionRow{'h', "help", "", Action::help, nullptr, "help"},
};
constexpr CommandLine test_command_line{"test", test_rows, "FILE", 22, "About.\n"};

TEST(ParseOptions, RowsSetTheirValuesInLongAndShortForms) {
  const struct {
    std::vector<const char*> args;
    Action action;
    const char* layout;     // where -k puts its value
    const char* list_file;  // -i's
    const char* error;
  } cases[] = {
      {{"-kE"}, Action::dialogue, "E", "", ""},
      {{"-k", "E", "f"}, Action::dialogue, "E", "", ""},
      {{"--keyboard=N"}, Action::dialogue, "N", "", ""},
      {{"-ik"}, Action::import, "", "k", ""},
      {{"-k"}, Action::error, "", "", "option '-k' needs a TYPE"},
      {{"-kE", "-i", "l", "-kN"}, Action::import, "N", "l", ""},
      {{"-hk"}, Action::help, "", "", ""},
      {{"-x"}, Action::error, "", "", "unknown option '-x'"},
      {{"--a-very=v"}, Action::dialogue, "v", "", ""},
      {{"--a-very"}, Action::error, "", "", "option '--a-very-long-option' needs a VALUE"},
      // Named in the order of the rows, whichever is given first.
      {{"--list", "-i", "l"}, Action::error, "", "", "--import and --list cannot be used together"},
      {{"-il", "--list"}, Action::error, "", "", "--import and --list cannot be used together"},
      {{"a", "b"}, Action::error, "", "", "a second path 'b' (only one FILE)"},
  };
  for (const auto& row : cases) {
    std::string trace;
    for (const char* arg : row.args) {
      trace += std::string(arg) + " ";
    }
    SCOPED_TRACE(trace);
    const Options options = parse_options(test_command_line, row.args);
    EXPECT_EQ(options.action, row.action);
    EXPECT_EQ(options.error, row.error);
    EXPECT_EQ(options.layout, row.layout);
    EXPECT_EQ(options.list_file, row.list_file);
  }
}

TEST(ParseOptions, TheToolsTakeTheirOwnRowsAndNoPath) {
  const struct {
    const CommandLine& command_line;
    std::vector<const char*> args;
    Action action;
    const char* error;
  } cases[] = {
      {keyview_command_line(), {"-V"}, Action::version, ""},
      {keyview_command_line(), {"--he"}, Action::help, ""},
      {keyview_command_line(), {"dir"}, Action::error, "unexpected argument 'dir'"},
      {keyview_command_line(), {"--", "-h"}, Action::error, "unexpected argument '-h'"},
      {keyview_command_line(), {"--list"}, Action::error, "unknown option '--list'"},
      {keyview_command_line(), {"--lay", "de"}, Action::dialogue, ""},
      {editdemo_command_line(), {}, Action::dialogue, ""},
      {editdemo_command_line(), {"-hV"}, Action::help, ""},
      {editdemo_command_line(), {"--layout=de"}, Action::error, "unknown option '--layout=de'"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.command_line.program) + " " +
                 (row.args.empty() ? "" : row.args[0]));
    const Options options = parse_options(row.command_line, row.args);
    EXPECT_EQ(options.action, row.action);
    EXPECT_EQ(options.error, row.error);
  }
}

TEST(OptionHelp, NamesEachRowAndIndentsItsTextToTheColumn) {
  EXPECT_EQ(option_help(test_command_line),
            "  -k, --keyboard-type TYPE\n"
            "                      N or E\n"
            "  -i, --import LIST   first line\n"
            "                      second\n"
            "  --list              the keys\n"
            "  --a-very-long-option VALUE[(MORE)]\n"
            "                      wraps\n"
            "  -h, --help          help\n"
            "  --                  end of options: what follows is FILE\n");
  EXPECT_EQ(option_synopsis(test_command_line, false),
            " [--keyboard-type TYPE] [--a-very-long-option VALUE[(MORE)]]");
}

TEST(OptionHelp, QmnkeysHelpHoldsItsRowsBetweenTheTextAndTheExitStatus) {
  const std::string help = usage_text();
  const std::string options = option_help(qmnkeys_command_line());
  const std::size_t at = help.find("\n\n" + options + "\nExit status: ");
  EXPECT_NE(at, std::string::npos) << help;
}

TEST(ToolOptions, HelpVersionAndMistakesAreAnsweredWithTheirStatus) {
  const struct {
    std::vector<const char*> args;
    std::optional<int> status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"-h"},
       0,
       "Usage: test [--keyboard-type TYPE] [--a-very-long-option VALUE[(MORE)]]\nAbout.\n\n",
       ""},
      {{"-q"},
       2,
       "",
       "test: unknown option '-q'\n"
       "usage: test [--keyboard-type TYPE] [--import LIST] [--list] "
       "[--a-very-long-option VALUE[(MORE)]] [--help]\n"},
      {{"-kE"}, std::nullopt, "", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.args[0]);
    std::ostringstream out, err;
    EXPECT_EQ(answer_tool_options(test_command_line, parse_options(test_command_line, row.args),
                                  out, err),
              row.status);
    EXPECT_TRUE(out.str().starts_with(row.out)) << out.str();
    EXPECT_EQ(err.str(), row.err);
  }
  std::ostringstream out, err;
  const std::vector<const char*> version = {"--version"};
  EXPECT_EQ(answer_tool_options(editdemo_command_line(),
                                parse_options(editdemo_command_line(), version), out, err),
            0);
  EXPECT_EQ(out.str(), version_line("qmnkeys-editdemo") + "\n");
  EXPECT_TRUE(out.str().starts_with("qmnkeys-editdemo 2.")) << out.str();
}

}  // namespace
