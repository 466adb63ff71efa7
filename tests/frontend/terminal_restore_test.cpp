// The interactive machine gives the terminal back however it ends: Ctrl+], Ctrl+] after the
// terminal changed size, SIGINT, SIGTERM, SIGHUP, and a fatal signal that kills it. The real
// binary runs in a pseudo terminal; the test compares the terminal's settings before and after
// the run and reads the last bytes the program sent: the alternate screen left, the cursor shown.
#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "pty_run.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

using pty_test::boot_limit;
using pty_test::exit_limit;
using pty_test::leave_key;
using pty_test::prompt_text;
using pty_test::PtyRun;
using pty_test::step_limit;
using pty_test::terminal_name;

// What endwin() and the cursor calls send for the terminal, from its terminfo entry.
struct Sequences {
  std::string enter_alternate;  // smcup
  std::string leave_alternate;  // rmcup
  std::string cursor_hidden;    // civis
  std::string cursor_shown;     // cnorm
  std::string screen_cleared;   // clear
};

// The terminfo entry's strings; at the end of this file, after the terminfo headers.
std::optional<Sequences> read_sequences(const char* terminal);

const std::optional<Sequences>& terminal_sequences() {
  static const std::optional<Sequences> sequences = read_sequences(terminal_name);
  return sequences;
}

// The settings that a program in the terminal sees, field by field, as text for a failure.
std::string settings_difference(const termios& expected, const termios& actual) {
  std::string out;
  auto flag = [&](const char* name, tcflag_t want, tcflag_t got) {
    if (want == got) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s: %#o, expected %#o (differs in %#o)\n", name, got, want, want ^ got);
    out += line;
  };
  flag("c_iflag", expected.c_iflag, actual.c_iflag);
  flag("c_oflag", expected.c_oflag, actual.c_oflag);
  flag("c_cflag", expected.c_cflag, actual.c_cflag);
  flag("c_lflag", expected.c_lflag, actual.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (expected.c_cc[i] == actual.c_cc[i]) continue;
    char line[64];
    std::snprintf(line, sizeof line, "c_cc[%d]: %d, expected %d\n", i, actual.c_cc[i], expected.c_cc[i]);
    out += line;
  }
  if (cfgetispeed(&expected) != cfgetispeed(&actual) || cfgetospeed(&expected) != cfgetospeed(&actual))
    out += "speed differs\n";
  return out;
}

// Control bytes as escapes, for a readable failure message.
std::string visible(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      out += "\\E";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string tail(const std::string& text, std::size_t bytes = 160) {
  return text.size() <= bytes ? text : text.substr(text.size() - bytes);
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

enum class Ending {
  leave,              // Ctrl+]
  resize_then_leave,  // the window changes size (TIOCSWINSZ and SIGWINCH), a redraw, then Ctrl+]
  signal,             // the signal is sent to the process
};

struct RestoreCase {
  const char* name;
  Ending ending;
  int signal = 0;       // for Ending::signal
  winsize new_size{};   // for Ending::resize_then_leave
  bool killed = false;  // the child dies of `result` (a signal) or exits with `result`
  int result = 0;
};

// For the names that CTest shows.
void PrintTo(const RestoreCase& test, std::ostream* out) { *out << test.name; }

// terminal.h: 0 on Ctrl+], 128 + n after SIGINT, SIGTERM or SIGHUP; a fatal signal is raised again
// once the terminal is given back, so the process dies of it.
const RestoreCase restore_cases[] = {
    {"leave_key", Ending::leave, 0, {}, false, 0},
    {"grow_then_leave_key", Ending::resize_then_leave, 0, {40, 120, 0, 0}, false, 0},
    {"shrink_then_leave_key", Ending::resize_then_leave, 0, {20, 60, 0, 0}, false, 0},
    {"sigint", Ending::signal, SIGINT, {}, false, 128 + SIGINT},
    {"sigterm", Ending::signal, SIGTERM, {}, false, 128 + SIGTERM},
    {"sighup", Ending::signal, SIGHUP, {}, false, 128 + SIGHUP},
    {"sigsegv", Ending::signal, SIGSEGV, {}, true, SIGSEGV},
    {"sigabrt", Ending::signal, SIGABRT, {}, true, SIGABRT},
    {"sigbus", Ending::signal, SIGBUS, {}, true, SIGBUS},
    {"sigfpe", Ending::signal, SIGFPE, {}, true, SIGFPE},
    {"sigill", Ending::signal, SIGILL, {}, true, SIGILL},
};

// Where the run ends: at the command prompt (cursor shown), or inside DEMO, which hides the
// cursor, so the restore must show it again.
enum class Place { prompt, demo };

void PrintTo(Place place, std::ostream* out) { *out << (place == Place::demo ? "in DEMO" : "at the prompt"); }

// Each run gets a folder of its own with a copy of the bundled drive, and works in it.
class TerminalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(MSN_BINARY)) GTEST_SKIP() << "no binary at " << MSN_BINARY;
    // A copy, so that nothing the machine writes lands in the build tree.
    fs::copy(MSN_DRIVE_DIR, folder_ / "drive", fs::copy_options::recursive);
  }

  test_support::TempFolder folder_{"terminal-restore"};
};

class TerminalRestore : public TerminalRun,
                        public ::testing::WithParamInterface<std::tuple<RestoreCase, Place>> {};

TEST_P(TerminalRestore, GivesTheTerminalBack) {
  const auto& [test, place] = GetParam();
  const std::optional<Sequences>& sequences = terminal_sequences();
  ASSERT_TRUE(sequences) << "no terminfo entry for " << terminal_name;
  ASSERT_FALSE(sequences->leave_alternate.empty());
  ASSERT_FALSE(sequences->cursor_shown.empty());

  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_.path());
  ASSERT_TRUE(run.started()) << "no pseudo terminal: " << run.start_error();
  ASSERT_TRUE(run.read_until(prompt_text, 0, boot_limit))
      << "no prompt; the output ends with " << visible(tail(run.output()));

  // The program has taken the terminal: input raw, no echo. Else the rest would prove nothing.
  const termios during = run.settings_now();
  ASSERT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "the terminal was not put in raw mode";
  ASSERT_NE(run.output().find(sequences->enter_alternate), std::string::npos);

  if (place == Place::demo) {
    const std::size_t typed_at = run.output().size();
    run.send("DEMO\r");
    ASSERT_TRUE(run.read_until(sequences->cursor_hidden, typed_at, step_limit))
        << "DEMO did not hide the cursor; the output ends with " << visible(tail(run.output()));
  }

  switch (test.ending) {
    case Ending::leave: run.send(std::string(1, leave_key)); break;
    case Ending::resize_then_leave: {
      const std::size_t resized_at = run.output().size();
      ASSERT_EQ(::ioctl(run.master(), TIOCSWINSZ, &test.new_size), 0);
      ::kill(run.pid(), SIGWINCH);  // the kernel sends one too; two make no difference
      // The program draws everything again, from a cleared screen, and goes on running.
      ASSERT_TRUE(run.read_until(sequences->screen_cleared, resized_at, step_limit))
          << "no redraw after the resize; the output ends with " << visible(tail(run.output()));
      run.send(std::string(1, leave_key));
      break;
    }
    case Ending::signal: ::kill(run.pid(), test.signal); break;
  }

  const std::size_t ending_at = run.output().size();
  const bool ended = run.read_to_end(exit_limit);
  const std::optional<int> status = run.wait(exit_limit);
  ASSERT_TRUE(ended && status) << "still running " << exit_limit.count()
                               << " ms after the end was asked for; the output ends with "
                               << visible(tail(run.output()));

  if (test.killed) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == test.result)
        << describe_status(*status) << ", expected death by signal " << test.result;
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == test.result)
        << describe_status(*status) << ", expected exit status " << test.result;
  }

  const termios after = run.settings_now();
  EXPECT_EQ(settings_difference(run.before(), after), "") << "the terminal settings were not restored";

  const std::string& out = run.output();
  const std::string shown_tail = visible(tail(out.substr(std::min(ending_at, out.size()))));
  const std::size_t left = out.rfind(sequences->leave_alternate);
  ASSERT_NE(left, std::string::npos) << "the alternate screen was never left: " << shown_tail;
  EXPECT_LT(out.rfind(sequences->enter_alternate), left) << "taken again after leaving: " << shown_tail;
  const std::size_t hidden = out.rfind(sequences->cursor_hidden);
  if (place == Place::demo) {
    EXPECT_NE(hidden, std::string::npos) << "DEMO never hid the cursor";
  }
  if (hidden != std::string::npos) {
    const std::size_t shown = out.rfind(sequences->cursor_shown);
    EXPECT_TRUE(shown != std::string::npos && shown > hidden) << "the cursor was left hidden: " << shown_tail;
  }
  // Whatever comes after leaving the alternate screen is terminal modes, no more drawing.
  EXPECT_EQ(out.find(prompt_text, left), std::string::npos) << "drawn after leaving: " << shown_tail;
}

// A terminal that goes away (its window closed) is a hangup, whether the program sees the end of its
// input or the kernel's SIGHUP first: the same status as SIGHUP, and no process left behind.
TEST_F(TerminalRun, HangupEndsTheRunAsSighupDoes) {
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_.path());
  ASSERT_TRUE(run.started()) << "no pseudo terminal: " << run.start_error();
  ASSERT_TRUE(run.read_until(prompt_text, 0, boot_limit))
      << "no prompt; the output ends with " << visible(tail(run.output()));
  run.hang_up();
  const std::optional<int> status = run.wait(exit_limit);
  ASSERT_TRUE(status) << "still running " << exit_limit.count() << " ms after the hangup";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGHUP)
      << describe_status(*status) << ", expected exit status " << 128 + SIGHUP;
}

// A guest that shuts interrupts off and loops for ever never gives the machine a chance to wait:
// the key that leaves is still seen between slices.
TEST_F(TerminalRun, TheLeaveKeyWorksWhileAGuestLoopsWithInterruptsOff) {
  {
    std::ofstream hang(folder_ / "drive" / "HANG.COM", std::ios::binary);
    hang << std::string("\xFA\xEB\xFE", 3);  // cli; jmp $
  }
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_.path());
  ASSERT_TRUE(run.started()) << "no pseudo terminal: " << run.start_error();
  ASSERT_TRUE(run.read_until(prompt_text, 0, boot_limit))
      << "no prompt; the output ends with " << visible(tail(run.output()));
  const std::size_t typed_at = run.output().size();
  run.send("HANG\r");
  ASSERT_TRUE(run.read_until("HANG", typed_at, step_limit)) << "the command was not echoed";
  run.read_until("never shown", run.output().size(), milliseconds{300});  // let it loop a while
  run.send(std::string(1, leave_key));
  const bool ended = run.read_to_end(exit_limit);
  const std::optional<int> status = run.wait(exit_limit);
  ASSERT_TRUE(ended && status) << "still running " << exit_limit.count() << " ms after Ctrl+]";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe_status(*status);
  EXPECT_EQ(settings_difference(run.before(), run.settings_now()), "");
}

// A batch file that loops is all host work between short guest calls, and its slices run long: Ctrl+C
// typed in the terminal must still reach the keyboard behind the timer ticks and end the batch.
TEST_F(TerminalRun, CtrlCStopsALoopingBatchFile) {
  {
    std::ofstream loop(folder_ / "drive" / "LOOPQ.BAT", std::ios::binary);
    loop << "@echo off\r\n:a\r\ngoto a\r\n";
  }
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_.path());
  ASSERT_TRUE(run.started()) << "no pseudo terminal: " << run.start_error();
  ASSERT_TRUE(run.read_until(prompt_text, 0, boot_limit))
      << "no prompt; the output ends with " << visible(tail(run.output()));
  const std::size_t typed_at = run.output().size();
  run.send("loopq\r");
  ASSERT_TRUE(run.read_until("loopq", typed_at, step_limit)) << "the command was not echoed";
  run.read_until("never shown", run.output().size(), milliseconds{300});  // let it loop a while
  const std::size_t broken_at = run.output().size();
  run.send("\x03");
  EXPECT_TRUE(run.read_until("Terminate batch job", broken_at, step_limit))
      << "no question after Ctrl+C; the output ends with " << visible(tail(run.output()));
  run.send(std::string(1, leave_key));
  EXPECT_TRUE(run.read_to_end(exit_limit));
  run.wait(exit_limit);
}

// While the pop-up is open, the status line below the machine's screen says where the program it
// interrupted stands; once it has closed, the line shows the keys again.
TEST_F(TerminalRun, TheStatusLineShowsWhereThePopupInterruptedTheProgram) {
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_.path());
  ASSERT_TRUE(run.started()) << "no pseudo terminal: " << run.start_error();
  ASSERT_TRUE(run.read_until(prompt_text, 0, boot_limit))
      << "no prompt; the output ends with " << visible(tail(run.output()));
  std::size_t typed_at = run.output().size();
  run.send("MEMSNAT\r");
  ASSERT_TRUE(run.read_until("Load...", typed_at, step_limit)) << visible(tail(run.output()));
  run.send("PPPPPPPPPP\r");  // down to Load..., and load
  run.read_until("never shown", run.output().size(), milliseconds{300});
  typed_at = run.output().size();
  run.send("\x1b[24~");  // F12, the hotkey
  ASSERT_TRUE(run.read_until("pop-up over CS:IP ", typed_at, step_limit)) << visible(tail(run.output()));
  ASSERT_TRUE(run.read_until("UnInst", typed_at, step_limit));
  typed_at = run.output().size();
  run.send("\x1b");  // Esc: Exit
  EXPECT_TRUE(run.read_until("F12 hotkey", typed_at, step_limit)) << visible(tail(run.output()));
  run.send(std::string(1, leave_key));
  EXPECT_TRUE(run.read_to_end(exit_limit));
  run.wait(exit_limit);
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalRestore,
                         ::testing::Combine(::testing::ValuesIn(restore_cases),
                                            ::testing::Values(Place::prompt, Place::demo)),
                         [](const auto& test) {
                           const bool in_demo = std::get<1>(test.param) == Place::demo;
                           return std::string(std::get<0>(test.param).name) +
                                  (in_demo ? "_in_demo" : "_at_prompt");
                         });

}  // namespace

// Last, as curses and terminfo define many short macros (clear_screen, lines, columns...).
#include <curses.h>
#include <term.h>

namespace {

// A capability as the bytes that tputs sends: padding ($<n>) takes no bytes on a pty.
std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string bytes;
  for (std::string_view rest = value; !rest.empty();) {
    if (rest.starts_with("$<")) {
      const auto end = rest.find('>');
      if (end != std::string_view::npos) {
        rest.remove_prefix(end + 1);
        continue;
      }
    }
    bytes.push_back(rest.front());
    rest.remove_prefix(1);
  }
  return bytes;
}

std::optional<Sequences> read_sequences(const char* terminal) {
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int error = 0;
  const bool found = setupterm(terminal, null_fd, &error) == OK;
  if (null_fd >= 0) ::close(null_fd);
  if (!found) return std::nullopt;
  return Sequences{capability("smcup"), capability("rmcup"), capability("civis"), capability("cnorm"),
                   capability("clear")};
}

}  // namespace
