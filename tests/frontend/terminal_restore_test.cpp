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

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Generous for a loaded machine; a run that works takes a fraction of a second.
constexpr milliseconds boot_limit{20'000};
constexpr milliseconds step_limit{10'000};
constexpr milliseconds exit_limit{10'000};

constexpr char terminal_name[] = "xterm";  // in Debian's ncurses-base
constexpr char prompt_text[] = "C:\\>";
constexpr char leave_key = 0x1D;  // Ctrl+]
constexpr winsize start_size{30, 100, 0, 0};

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

class Deadline {
 public:
  explicit Deadline(milliseconds limit) : end_(steady_clock::now() + limit) {}
  bool passed() const { return steady_clock::now() >= end_; }
  int remaining_ms() const {
    const auto left = std::chrono::duration_cast<milliseconds>(end_ - steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
  }

 private:
  steady_clock::time_point end_;
};

// The terminal as the pty gives it before any program touches it, with a few settings a
// "sane" default would not have, so only a real restore of the saved settings passes.
termios starting_settings() {
  termios settings{};
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &settings);
    ::close(slave);
    ::close(master);
  }
  settings.c_iflag |= IUTF8;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  settings.c_cc[VERASE] = 0x08;  // ^H
  return settings;
}

// One run of the binary in a pseudo terminal. The child is killed if it is still alive when
// this ends, so a failing case never leaves a process behind.
class PtyRun {
 public:
  PtyRun(const std::vector<std::string>& arguments, const fs::path& folder) {
    // Everything the child needs is made before the fork: after it only plain system calls.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text = *entry;
      // LINES and COLUMNS would override the window size that curses reads from the pty.
      if (text.starts_with("TERM=") || text.starts_with("LINES=") || text.starts_with("COLUMNS=")) continue;
      environment_.emplace_back(text);
    }
    environment_.push_back(std::string("TERM=") + terminal_name);
    std::vector<char*> envp;
    for (std::string& entry : environment_) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string folder_text = folder.string();

    // The child waits on this pipe until the settings before its start are recorded.
    int gate[2] = {-1, -1};
    if (::pipe2(gate, O_CLOEXEC) != 0) {
      start_error_ = std::strerror(errno);
      return;
    }
    termios settings = starting_settings();
    winsize size = start_size;
    pid_ = forkpty(&master_, nullptr, &settings, &size);
    if (pid_ < 0) start_error_ = std::strerror(errno);
    if (pid_ == 0) {
      ::close(gate[1]);
      char byte = 0;
      while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
      }
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
      }
      const rlimit no_core{0, 0};  // the fatal cases must not leave core files
      setrlimit(RLIMIT_CORE, &no_core);
      if (::chdir(folder_text.c_str()) != 0) _exit(126);
      ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ::close(gate[0]);
    if (pid_ > 0) {
      tcgetattr(master_, &before_);  // on Linux the master answers with the slave's settings
      started_ = true;
    }
    ::close(gate[1]);
  }

  ~PtyRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    if (master_ >= 0) ::close(master_);
  }

  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool started() const { return started_; }
  const std::string& start_error() const { return start_error_; }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const termios& before() const { return before_; }
  const std::string& output() const { return output_; }
  bool ended() const { return ended_; }

  termios settings_now() const {
    termios now{};
    tcgetattr(master_, &now);
    return now;
  }

  // Closes the terminal's far end, as a terminal window that is closed: the kernel hangs up the
  // child's side.
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t put = ::write(master_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  // Reads until `text` has come at or after byte `from` of the output; false on the deadline or
  // at the end of the output.
  bool read_until(std::string_view text, std::size_t from, milliseconds limit) {
    const Deadline deadline(limit);
    while (true) {
      if (output_.find(text, from) != std::string::npos) return true;
      if (ended_ || !read_some(deadline)) return false;
    }
  }

  // Reads until the child has closed the terminal (its end); false on the deadline.
  bool read_to_end(milliseconds limit) {
    const Deadline deadline(limit);
    while (!ended_) {
      if (!read_some(deadline)) return false;
    }
    return true;
  }

  // The child's wait status once it has ended; nothing on the deadline.
  std::optional<int> wait(milliseconds limit) {
    const Deadline deadline(limit);
    while (!status_) {
      int status = 0;
      const pid_t got = ::waitpid(pid_, &status, WNOHANG);
      if (got == pid_) {
        status_ = status;
      } else if (got < 0 && errno != EINTR) {
        return std::nullopt;
      } else if (deadline.passed()) {
        return std::nullopt;
      } else {
        std::this_thread::sleep_for(milliseconds{5});
      }
    }
    return status_;
  }

 private:
  // One poll and read; false only when the deadline passed with nothing read.
  bool read_some(const Deadline& deadline) {
    pollfd ready{master_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, deadline.remaining_ms());
    if (polled < 0 && errno == EINTR) return true;
    if (polled <= 0) return false;
    char chunk[4096];
    const ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got > 0) {
      output_.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      ended_ = true;  // Linux answers EIO once the last slave descriptor is closed
    }
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  bool started_ = false;
  std::string start_error_;
  bool ended_ = false;
  termios before_{};
  std::string output_;
  std::optional<int> status_;
  std::vector<std::string> environment_;
};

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
  leave_key,          // Ctrl+]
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
    {"leave_key", Ending::leave_key, 0, {}, false, 0},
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
    std::string pattern = (fs::temp_directory_path() / "msn_terminal_restore_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    folder_ = pattern;
    // A copy, so that nothing the machine writes lands in the build tree.
    fs::copy(MSN_DRIVE_DIR, folder_ / "drive", fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  fs::path folder_;
};

class TerminalRestore : public TerminalRun,
                        public ::testing::WithParamInterface<std::tuple<RestoreCase, Place>> {};

TEST_P(TerminalRestore, GivesTheTerminalBack) {
  const auto& [test, place] = GetParam();
  const std::optional<Sequences>& sequences = terminal_sequences();
  ASSERT_TRUE(sequences) << "no terminfo entry for " << terminal_name;
  ASSERT_FALSE(sequences->leave_alternate.empty());
  ASSERT_FALSE(sequences->cursor_shown.empty());

  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_);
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
    case Ending::leave_key: run.send(std::string(1, leave_key)); break;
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
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_);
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
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_);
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

// While the pop-up is open, the status line below the machine's screen says where the program it
// interrupted stands; once it has closed, the line shows the keys again.
TEST_F(TerminalRun, TheStatusLineShowsWhereThePopupInterruptedTheProgram) {
  PtyRun run({MSN_BINARY, "--drive", (folder_ / "drive").string()}, folder_);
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
                         [](const auto& info) {
                           const bool in_demo = std::get<1>(info.param) == Place::demo;
                           return std::string(std::get<0>(info.param).name) +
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
