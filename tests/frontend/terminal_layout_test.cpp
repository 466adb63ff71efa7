// Where the interactive machine puts its screen and its messages in terminals of several sizes:
// centred in a larger one with the status line below, a message over the last row of an 80x25
// one, a word about the cut in a smaller one, and the status line as wide as the terminal. The
// real binary runs in a pseudo terminal; a small terminal model replays what it sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "pty_run.h"
#include "virtual_terminal.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using pty_test::PtyRun;
using pty_test::VirtualTerminal;
using std::chrono::milliseconds;

constexpr char snapshot_key[] = "\x1b[23~";  // F11 as an xterm sends it
constexpr char hotkey[] = "\x1b[24~";        // F12

class TerminalLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(MSN_BINARY)) GTEST_SKIP() << "no binary at " << MSN_BINARY;
    // A long folder name, so a message that names a file in it is wider than 80 columns.
    drive_ = folder_ / ("a_drive_folder_with_a_name_long_enough_to_pass_eighty_columns");
    fs::copy(MSN_DRIVE_DIR, drive_, fs::copy_options::recursive);
  }

  std::unique_ptr<PtyRun> start(unsigned short rows, unsigned short columns) {
    rows_ = rows;
    columns_ = columns;
    auto run = std::make_unique<PtyRun>(std::vector<std::string>{MSN_BINARY, "--drive", drive_.string()},
                                        folder_.path(), winsize{rows, columns, 0, 0});
    return run;
  }
  // Reads until the terminal as replayed satisfies `done`; the screen then, or the last one seen.
  VirtualTerminal wait_for(PtyRun& run, const std::function<bool(const VirtualTerminal&)>& done,
                           milliseconds limit = pty_test::boot_limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      VirtualTerminal terminal(rows_, columns_);
      terminal.feed(run.output());
      if (done(terminal) || std::chrono::steady_clock::now() >= end || run.ended()) return terminal;
      run.read_until("\x01 never sent", run.output().size(), milliseconds{50});
    }
  }

  test_support::TempFolder folder_{"terminal-layout"};
  fs::path drive_;
  int rows_ = 0;
  int columns_ = 0;
};

TEST_F(TerminalLayout, ALargerTerminalShowsTheScreenCentredWithTheStatusLineBelow) {
  auto run = start(30, 100);
  ASSERT_TRUE(run->started()) << run->start_error();
  // 26 rows (screen and status line) in 30: two above; 80 columns in 100: ten at the left.
  const auto terminal = wait_for(*run, [](const VirtualTerminal& t) { return t.row(2).find("C:\\>") == 10; });
  EXPECT_EQ(terminal.row(2).find("C:\\>"), 10u) << terminal.screen();
  EXPECT_EQ(terminal.row(27).rfind("F12 hotkey", 0), 0u) << terminal.screen();
  // Every host key is named, and the line fits a terminal of 80 columns.
  for (const char* key : {"F11 memory snapshot", "Ctrl+^ record", "Ctrl+] leave"})
    EXPECT_NE(terminal.row(27).find(key), std::string::npos) << key << "\n" << terminal.screen();
  EXPECT_LT(terminal.row(27).find_last_not_of(' '), 80u) << terminal.screen();
  run->send(std::string(1, pty_test::leave_key));
}

TEST_F(TerminalLayout, AnEightyByTwentyFiveTerminalShowsAMessageOverTheLastRow) {
  auto run = start(25, 80);
  ASSERT_TRUE(run->started()) << run->start_error();
  wait_for(*run, [](const VirtualTerminal& t) { return t.row(0).find("C:\\>") != std::string::npos; });
  run->send(snapshot_key);
  const auto terminal = wait_for(*run, [](const VirtualTerminal& t) { return t.row(24).find("snapshot written") == 0; });
  EXPECT_EQ(terminal.row(24).find("snapshot written: " + (drive_ / "SNAP0000.BIN").string().substr(0, 40)), 0u)
      << terminal.screen();
  run->send(std::string(1, pty_test::leave_key));
}

TEST_F(TerminalLayout, ASmallerTerminalIsToldThatTheScreenIsCut) {
  auto run = start(20, 60);
  ASSERT_TRUE(run->started()) << run->start_error();
  const auto terminal = wait_for(*run, [](const VirtualTerminal& t) { return t.row(19).find("60x20 terminal") == 0; });
  EXPECT_EQ(terminal.row(19).find("60x20 terminal: the 80x25 screen is cut off"), 0u) << terminal.screen();
  EXPECT_EQ(terminal.row(0).find("C:\\>"), 0u) << "the screen starts at the corner" << terminal.screen();
  run->send(std::string(1, pty_test::leave_key));
}

TEST_F(TerminalLayout, TheStatusLineIsAsWideAsTheTerminal) {
  auto run = start(27, 160);
  ASSERT_TRUE(run->started()) << run->start_error();
  wait_for(*run, [](const VirtualTerminal& t) { return t.row(0).find("C:\\>") != std::string::npos; });
  run->send(snapshot_key);
  const std::string message = "snapshot written: " + (drive_ / "SNAP0000.BIN").string();
  ASSERT_GT(message.size(), 80u);
  const auto terminal = wait_for(*run, [&](const VirtualTerminal& t) { return t.row(25) == message; });
  EXPECT_EQ(terminal.row(25), message) << terminal.screen();
  run->send(std::string(1, pty_test::leave_key));
}

TEST_F(TerminalLayout, ARipNamesItsHostFileOnTheStatusLine) {
  auto run = start(26, 160);
  ASSERT_TRUE(run->started()) << run->start_error();
  // One key at a time, as a user types: the BIOS buffer holds only fifteen.
  auto type = [&](std::string_view keys) {
    for (const char key : keys) {
      run->send(std::string(1, key));
      run->read_until("\x01 never sent", run->output().size(), milliseconds{20});
    }
  };
  auto shows = [&](const std::string& text) {
    return wait_for(*run, [&](const VirtualTerminal& t) { return t.screen().find(text) != std::string::npos; });
  };
  shows("C:\\>");
  type("memsnat\r");
  shows("Load...");
  type("PPPPPPPPPP\r");  // the bar down to "Load...", as the menu reads P as Down
  type("demo\r");
  shows("DEMO");
  run->send(hotkey);
  shows("UnInst");
  // Rip; segment F000, offset 0, end 10; Do it!; then the file's name. Each burst fits the BIOS
  // buffer, so a slow machine loses no key.
  type("\r");
  shows("Give me a segment");
  type("\rF000\r");
  shows("F000");
  type("P\r0\rP\r10\rP\r");
  shows("Output file name");
  type("RIP.ASM\r");
  const std::string notice = "ripped into " + (drive_ / "RIP.ASM").string();
  const auto terminal = shows(notice);
  EXPECT_EQ(terminal.row(25), notice) << terminal.screen();
  run->send(std::string(1, pty_test::leave_key));
}

}  // namespace
