// Layouts compiled from their names once per test program (no X needed).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/console/terminal/xkb_layout.h"

// A function-local map keeps each layout after its first lookup; map nodes never move, so returned
// references stay valid as more are added.
inline const KeyboardLayout& compiled_layout(const std::string& name) {
  static std::map<std::string, KeyboardLayout> compiled;
  auto it = compiled.find(name);
  if (it == compiled.end()) {
    std::string error;
    std::optional<KeyboardLayout> layout =
        compile_layout(*parse_layout_name(name), LayoutSource::option, error);
    EXPECT_TRUE(layout) << name << ": " << error;
    // A failed compile stores a default layout, so the name fails only once.
    it = compiled.emplace(name, layout ? std::move(*layout) : KeyboardLayout()).first;
  }
  return it->second;
}
