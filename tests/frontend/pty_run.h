#pragma once
// The real binary in a pseudo terminal: started with a window size, fed bytes, its output read
// until a text comes, waited for. For the tests of what the interactive machine does with the
// terminal.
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
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pty_test {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Every wait ends on its event (a text, the end of the output, the exit); a limit only keeps a run
// that hangs from holding up the suite. A run that works takes a fraction of a second, but the
// whole suite in parallel on a loaded machine can hold a program back for many seconds, so the
// limits are far above anything load makes of a working run (and their sum below CTest's 600 s).
inline constexpr milliseconds boot_limit{120'000};
inline constexpr milliseconds step_limit{90'000};
inline constexpr milliseconds exit_limit{90'000};

inline constexpr char terminal_name[] = "xterm";  // in Debian's ncurses-base
inline constexpr char prompt_text[] = "C:\\>";
inline constexpr char leave_key = 0x1D;  // Ctrl+]
inline constexpr winsize start_size{30, 100, 0, 0};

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
inline termios starting_settings() {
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
  PtyRun(const std::vector<std::string>& arguments, const fs::path& folder, winsize size = start_size) {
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

}  // namespace pty_test
