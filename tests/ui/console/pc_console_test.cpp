// The console services on virtual screen memory, and the scripted console the
// other tests drive the program with.
#include "ui/console/pc_console.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "ui/console/scripted_console.h"

namespace {

void put_text(PcConsole& pc, int column, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    std::size_t at = ((row - 1) * screen_columns + column - 1) * 2;
    pc.screen()[at] = static_cast<std::uint8_t>(c);
    pc.screen()[at + 1] = attr;
    ++column;
  }
}

TEST(PcConsole, StartsBlankWithFullWindowAndVisibleCursor) {
  ScriptedConsole pc;
  TextInfo info = pc.text_info();
  EXPECT_EQ(info.window_left, 1);
  EXPECT_EQ(info.window_top, 1);
  EXPECT_EQ(info.window_right, 80);
  EXPECT_EQ(info.window_bottom, 25);
  EXPECT_EQ(info.attribute, 0x07);
  EXPECT_EQ(info.mode, 3);
  EXPECT_EQ(screen_text(pc.screen(), 1, 2), "\n\n");
  EXPECT_FALSE(pc.cursor_hidden());
}

TEST(PcConsole, VideoModeSegmentsEgaAndRetrace) {
  ScriptedConsole pc;
  pc.set_video_mode(0x13);
  EXPECT_EQ(pc.video_mode(), 3);
  pc.set_video_mode(7);
  EXPECT_EQ(pc.video_mode(), 7);
  EXPECT_EQ(pc.segment_memory(colour_segment), pc.screen().data());
  EXPECT_EQ(pc.segment_memory(mono_segment), pc.screen().data());
  EXPECT_EQ(pc.segment_memory(0xA000), nullptr);

  std::uint16_t cx = 0xFFFF;
  pc.set_ega_present(false);
  pc.ega_information(cx);
  EXPECT_EQ(cx, 0xFFFF);
  pc.set_ega_present(true);
  pc.ega_information(cx);
  EXPECT_NE(cx, 0xFFFF);

  bool seen[2] = {false, false};
  for (int i = 0; i < 4; ++i)
    seen[pc.crt_status() & 1] = true;
  EXPECT_TRUE(seen[0] && seen[1]) << "the retrace bit must alternate";
}

TEST(PcConsole, BiosScrollUpDownAndBlank) {
  ScriptedConsole pc;
  for (int row = 1; row <= 5; ++row)
    put_text(pc, 1, row, std::string(6, '0' + row), 0x07);
  // Rows 2-4, columns 2-4 (0-based 1..3): up one line, new line in 1Eh.
  pc.bios_scroll(false, 1, 0x1E, 1, 1, 3, 3);
  EXPECT_EQ(screen_text(pc.screen(), 1, 5),
            "111111\n"
            "233322\n"
            "344433\n"
            "4   44\n"
            "555555\n");
  EXPECT_EQ(screen_attributes(pc.screen(), 4).substr(0, 10), "071E1E1E07");
  pc.bios_scroll(true, 2, 0x70, 0, 0, 4, 0);
  EXPECT_EQ(screen_text(pc.screen(), 1, 5),
            " 11111\n"
            " 33322\n"
            "144433\n"
            "2   44\n"
            "355555\n");
  pc.bios_scroll(false, 0, 0x07, 0, 0, 24, 79);  // lines 0 blanks it all
  EXPECT_EQ(screen_text(pc.screen(), 1, 5), "\n\n\n\n\n");
  // Corners past the screen stop at its edge.
  pc.bios_scroll(false, 0, 0x4F, 24, 78, 200, 200);
  EXPECT_EQ(screen_attributes(pc.screen(), 25).substr(154), "074F4F");
}

TEST(PcConsole, WindowCursorAndRectangles) {
  ScriptedConsole pc;
  pc.set_window(10, 5, 20, 8);
  TextInfo info = pc.text_info();
  EXPECT_EQ(info.cursor_x, 1);
  EXPECT_EQ(info.cursor_y, 1);
  EXPECT_EQ(pc.cursor_column(), 9);
  EXPECT_EQ(pc.cursor_row(), 4);
  pc.goto_xy(11, 4);
  EXPECT_EQ(pc.cursor_column(), 19);
  pc.goto_xy(12, 1);  // outside the window: ignored
  EXPECT_EQ(pc.where_x(), 11);
  EXPECT_EQ(pc.where_y(), 4);
  pc.set_window(30, 5, 20, 8);  // impossible: ignored
  pc.set_window(0, 1, 80, 25);
  EXPECT_EQ(pc.text_info().window_left, 10);

  pc.set_text_attribute(0x1F);
  pc.clear_window();
  EXPECT_EQ(screen_attributes(pc.screen(), 5).substr(16, 26), "071F1F1F1F1F1F1F1F1F1F1F07");
  EXPECT_EQ(pc.where_x(), 1);

  put_text(pc, 1, 1, "abc", 0x70);
  put_text(pc, 1, 2, "def", 0x0E);
  std::uint8_t saved[12];
  ASSERT_TRUE(pc.save_rect(1, 1, 3, 2, saved));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(saved), 6), std::string("a\x70"
                                                                        "b\x70"
                                                                        "c\x70"));
  ASSERT_TRUE(pc.restore_rect(5, 3, 7, 4, saved));
  EXPECT_EQ(screen_text(pc.screen(), 1, 4), "abc\ndef\n    abc\n    def\n");
  EXPECT_FALSE(pc.save_rect(78, 1, 81, 1, saved));
}

TEST(PcConsole, TeletypeWritesCharactersScrollsAndRings) {
  ScriptedConsole pc;
  put_text(pc, 1, 1, "zzzzzz", 0x1E);
  pc.write_stdout("ab\rX\n\a\tq");
  EXPECT_EQ(screen_text(pc.screen(), 1, 2), "Xbzzzz\n        q\n");
  EXPECT_EQ(screen_attributes(pc.screen(), 1).substr(0, 4), "1E1E") << "attribute kept";
  EXPECT_EQ(pc.events(), std::vector<std::string>{"bell"});

  // In a window the text wraps at its right edge and scrolls at its bottom;
  // the new line takes the attribute under the cursor.
  pc.set_window(1, 3, 4, 4);
  put_text(pc, 1, 3, "....", 0x4F);
  put_text(pc, 1, 4, "....", 0x4F);
  pc.write_stdout("123456789");
  EXPECT_EQ(screen_text(pc.screen(), 3, 5), "5678\n9\n\n");
  EXPECT_EQ(screen_attributes(pc.screen(), 4).substr(0, 10), "4F4F4F4F07");
  EXPECT_EQ(pc.where_x(), 2);
  EXPECT_EQ(pc.where_y(), 2);
}

TEST(PcConsole, KeyReadWithoutEchoSplitsExtendedKeys) {
  ScriptedConsole pc;
  pc.press(PcKey::f1).press(PcKey::y).press(PcKey::gray_up);
  EXPECT_EQ(pc.read_key_no_echo(), 0);
  EXPECT_EQ(pc.read_key_no_echo(), 0x3B);
  EXPECT_EQ(pc.read_key_no_echo(), 'y');
  EXPECT_EQ(pc.read_key_no_echo(), 0);
  EXPECT_EQ(pc.read_key_no_echo(), 0x48);
  EXPECT_EQ(pc.run([&] { pc.read_key_no_echo(); }), -2);
}

TEST(PcConsole, FindFirstMapsPosixOntoDosAttributes) {
  char dir_template[] = "/tmp/qmn_find_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string dir = dir_template;
  std::string writable = dir + "/W.CFG", read_only = dir + "/R.CFG", fifo = dir + "/FIFO",
              socket_path = dir + "/SOCK";
  std::ofstream(writable) << "x";
  std::ofstream(read_only) << "x";
  chmod(read_only.c_str(), 0444);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  ScriptedConsole pc;
  std::uint8_t attribute = 0xEE;
  EXPECT_TRUE(pc.find_first(writable.c_str(), 0x27, attribute));
  EXPECT_EQ(attribute, 0x20);
  if (geteuid() != 0) {  // root may write anything
    EXPECT_TRUE(pc.find_first(read_only.c_str(), 0x27, attribute));
    EXPECT_EQ(attribute, 0x01);
  }
  for (const std::string& path :
       {dir, fifo, socket_path, std::string("/dev/null"), dir + "/MISSING"}) {
    EXPECT_FALSE(pc.find_first(path.c_str(), 0x37, attribute)) << path;
  }
  close(sock);
  for (const std::string& path : {writable, read_only, fifo, socket_path})
    unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(ScriptedConsole, SnapshotsAtEachKeyWaitAndEndsWhenScriptRunsOut) {
  ScriptedConsole pc;
  set_console(pc);
  pc.press(PcKey::a).shift_state(shift_caps_lock).press(PcKey::b).type("*\n");
  std::vector<std::uint16_t> read;
  int status = pc.run([&] {
    for (;;) {
      std::uint16_t ax = 0;
      while (!console().key_check(true, ax)) {
      }
      read.push_back(console().key_read(true));
      put_text(pc, 1, 1, std::to_string(read.size()), 0x07);
    }
  });
  EXPECT_EQ(status, -2);
  EXPECT_EQ(read, (std::vector<std::uint16_t>{0x1E61, 0x3042, 0x092A, 0x1C0D}));
  // The shift-state step gives one poll with no key waiting, hence a fifth wait.
  ASSERT_EQ(pc.key_waits().size(), 5u);
  EXPECT_EQ(screen_row(pc.key_waits()[0].screen, 1), "");
  EXPECT_EQ(screen_row(pc.key_waits()[2].screen, 1), "1");
  EXPECT_EQ(screen_row(pc.key_waits()[4].screen, 1), "3");
}

TEST(ScriptedConsole, RecordsSoundDelayAndExit) {
  ScriptedConsole pc;
  EXPECT_EQ(pc.run([&] {
    pc.sound(1000);
    pc.delay(50);
    pc.no_sound();
    pc.exit(1);
  }),
            1);
  EXPECT_EQ(pc.events(), (std::vector<std::string>{"tone 1000", "delay 50", "silence"}));
  EXPECT_EQ(pc.run([] {}), -1);
}

// A backend that logs its steps and every frame the console asks of it.
class LoggingConsole : public PcConsole {
 public:
  std::vector<std::string> log;
  struct Ended {};

  void present() override { log.push_back("present"); }

 protected:
  void take_input(bool block) override {
    log.push_back(block ? "wait" : "look");
    if (block)
      dos_keyboard().key(KeyEvent{PcKey::a, mod_none, U'a', false, true});
  }
  void tone_on(unsigned hertz) override { log.push_back("tone " + std::to_string(hertz)); }
  void tone_off() override { log.push_back("silence"); }
  void bell() override { log.push_back("bell"); }
  void wait_milliseconds(unsigned milliseconds) override {
    log.push_back("delay " + std::to_string(milliseconds));
  }
  [[noreturn]] void end_program(int status) override {
    log.push_back("end " + std::to_string(status));
    throw Ended{};
  }
};

// Whatever the program drew is in view whenever it waits: the frame is
// presented before each step of the backend, once, and after the exit
// handlers have put things back.
TEST(PcConsole, PresentsBeforeEveryWait) {
  LoggingConsole pc;
  std::uint16_t ax = 0;
  EXPECT_FALSE(pc.key_check(true, ax));
  EXPECT_EQ(pc.key_read(true), 0x1E61);
  pc.sound(440);
  pc.no_sound();
  pc.write_stdout("a\a");
  pc.delay(5);
  pc.add_exit_handler([&] { pc.log.push_back("handler"); });
  EXPECT_THROW(pc.exit(2), LoggingConsole::Ended);
  EXPECT_EQ(pc.log,
            (std::vector<std::string>{"present", "look", "present", "look", "present", "wait",
                                      "present", "tone 440", "silence", "present", "bell",
                                      "present", "delay 5", "handler", "present", "end 2"}));
}

}  // namespace

// A console destroyed while active is not used after its end: console() then
// says none is chosen, and another console stays active when its neighbour goes.
TEST(PcConsoleDeathTest, DestroyedActiveConsoleIsActiveNoMore) {
  ScriptedConsole kept;
  {
    ScriptedConsole other;
    set_console(kept);
  }
  EXPECT_EQ(&console(), &kept);
  EXPECT_DEATH(
      {
        auto gone = std::make_unique<ScriptedConsole>();
        set_console(*gone);
        gone.reset();
        console();
      },
      "no console chosen");
}

// What every backend leaves on the normal screen at a normal end: the rows
// above the cursor as their bytes, blank and NUL cells at the end left out.
TEST(PcConsole, RowsAboveTheCursorAreWhatANormalEndLeaves) {
  ScriptedConsole pc;
  pc.write_stdout("Done \xCD\xCD\r\n\r\n");
  pc.screen()[(screen_columns + 3) * 2] = '\0';  // a NUL cell inside row 2 stays
  pc.screen()[(screen_columns + 4) * 2] = 'x';
  pc.screen()[(screen_columns + 9) * 2] = '\0';
  EXPECT_EQ(pc.rows_above_cursor(),
            (std::vector<std::string>{"Done \xCD\xCD", std::string("   \0x", 5)}));
  pc.goto_xy(1, 1);
  EXPECT_TRUE(pc.rows_above_cursor().empty());
}
