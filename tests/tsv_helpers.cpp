#include "tests/tsv_helpers.h"

#include <fstream>
#include <sstream>

std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
  std::ifstream in(std::string(QMN_TEST_DATA) + "/" + name);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t'))
      fields.push_back(field);
    while (fields.size() < 7)
      fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}
