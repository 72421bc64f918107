// A scripted console made the active one, with the adapter detected, for the
// toolkit's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ui/console/scripted_console.h"
#include "ui/screen.h"

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    set_console(pc);
    init_video();
  }
  const std::array<std::uint8_t, screen_bytes>& screen() const { return pc.screen(); }
  std::string row(int r) const { return screen_row(pc.screen(), r); }
  std::string attributes(int r) const { return screen_attributes(pc.screen(), r); }

  ScriptedConsole pc;
};
