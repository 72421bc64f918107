// Exit handlers: what the program registers runs when it ends through the
// console's exit, the last added first; a removed one does not run.
#include <gtest/gtest.h>

#include <string>

#include "ui/console/scripted_console.h"

TEST(ExitHandlers, RunLastAddedFirstAndOnlyWhileRegistered) {
  ScriptedConsole pc;
  std::string ran;
  pc.add_exit_handler([&] { ran += "a"; });
  const int removed = pc.add_exit_handler([&] { ran += "b"; });
  pc.add_exit_handler([&] { ran += "c"; });
  pc.remove_exit_handler(removed);
  EXPECT_EQ(pc.run([&] { pc.exit(1); }), 1);
  EXPECT_EQ(ran, "ca");
  // They ran once: a second exit finds none.
  EXPECT_EQ(pc.run([&] { pc.exit(2); }), 2);
  EXPECT_EQ(ran, "ca");
}
