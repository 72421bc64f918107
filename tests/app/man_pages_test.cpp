// The manual pages' OPTIONS sections name the options the programs take,
// each with the value its row names.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"

namespace {

// A tag line as text: "\-\-layout " LAYOUT\fR[\fP(VARIANT)\fR]\fP"" becomes
// the words --layout and LAYOUT[(VARIANT)].
std::vector<std::string> tag_words(std::string line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '-') {
      text += '-';
      ++i;
    } else if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'f') {
      i += 2;  // a font change
    } else if (line[i] == '"' || line[i] == ',') {
      text += ' ';
    } else {
      text += line[i];
    }
  }
  std::istringstream words(text);
  std::vector<std::string> out;
  words.ignore(text.size(), ' ');  // the macro: .B, .BI, .BR
  for (std::string word; words >> word;) {
    out.push_back(word);
  }
  return out;
}

// Every option the OPTIONS section names in its tags, with the word after it
// (its value, or empty).
std::map<std::string, std::string> man_page_options(const std::string& file) {
  std::ifstream page(file);
  EXPECT_TRUE(page) << file;
  std::map<std::string, std::string> options;
  bool in_options = false;
  bool tag_next = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH ")) {
      in_options = line == ".SH OPTIONS";
      continue;
    }
    if (!in_options) {
      continue;
    }
    if (tag_next) {
      const std::vector<std::string> words = tag_words(line);
      for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].starts_with('-')) {
          const bool valued = i + 1 < words.size() && !words[i + 1].starts_with('-');
          options[words[i]] = valued ? words[i + 1] : "";
        }
      }
    }
    tag_next = line == ".TP";
  }
  return options;
}

std::map<std::string, std::string> row_options(const CommandLine& command_line) {
  std::map<std::string, std::string> options;
  for (const OptionRow& row : command_line.rows) {
    options["--" + std::string(row.name)] = std::string(row.argument);
    if (row.letter != 0) {
      options[std::string("-") + row.letter] = "";
    }
  }
  if (!command_line.path.empty()) {
    options["--"] = "";
  }
  return options;
}

TEST(ManPages, OptionsAreTheRowsOfEachProgram) {
  const struct {
    const char* page;
    const CommandLine& command_line;
  } pages[] = {{"qmnkeys.1", qmnkeys_command_line()},
               {"qmnkeys-keyview.1", keyview_command_line()}};
  for (const auto& [page, command_line] : pages) {
    SCOPED_TRACE(page);
    const std::map<std::string, std::string> named =
        man_page_options(std::string(QMN_DOCS_DIR) + "/" + page);
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(named, row_options(command_line));
  }
}

}  // namespace
