// Golden files for screens compared as text: tests/data/<name>, rewritten
// instead of compared when QMN_REGENERATE=1.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline void expect_golden(const std::string& actual, const std::string& name) {
  const std::string path = std::string(QMN_TEST_DATA) + "/" + name;
  if (const char* regenerate = std::getenv("QMN_REGENERATE"); regenerate && *regenerate == '1') {
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path << " is missing; run with QMN_REGENERATE=1 to write it";
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(actual, expected.str()) << "differs from " << path;
}
