#include "frontend/terminal.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

#include "frontend/host_action.h"
#include "frontend/host_keys.h"
#include "frontend/register_text.h"
#include "frontend/terminal_screen.h"
#include "frontend/tty_input.h"

namespace frontend {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A screen refresh at most this often: the eye sees no more, and drawing costs machine time.
constexpr milliseconds redraw_interval{16};
// While the machine idles, wait this long for a key instead of spinning.
constexpr milliseconds idle_key_wait{5};

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t resize_pending = 0;

constexpr std::array<int, 3> stop_signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 5> fatal_signals = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};

extern "C" void on_stop_signal(int signal) { stop_signal = signal; }
extern "C" void on_resize_signal(int) { resize_pending = 1; }
extern "C" void on_fatal_signal(int signal) {
  // The process is lost; leave the user a usable terminal, then die of the same signal.
  TerminalScreen::emergency_close();
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Installs the handlers for one run and puts the old ones back after it.
class SignalGuard {
 public:
  SignalGuard() {
    // A crash on a fiber's small stack still needs a stack to run its handler on.
    stack_t alternate{};
    alternate.ss_sp = alternate_stack_.data();
    alternate.ss_size = alternate_stack_.size();
    sigaltstack(&alternate, &previous_stack_);
    std::size_t slot = 0;
    for (const int signal : stop_signals) install(slot++, signal, on_stop_signal, 0);
    install(slot++, SIGWINCH, on_resize_signal, SA_RESTART);
    for (const int signal : fatal_signals) install(slot++, signal, on_fatal_signal, SA_ONSTACK);
  }
  ~SignalGuard() {
    for (std::size_t i = 0; i < installed_; ++i) {
      if (signals_[i] == ignored_after_) {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(signals_[i], &ignore, nullptr);
      } else {
        sigaction(signals_[i], &previous_[i], nullptr);
      }
    }
    sigaltstack(&previous_stack_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // The signal is ignored after the guard instead of getting its old handler back.
  void ignore_afterwards(int signal) { ignored_after_ = signal; }

 private:
  static constexpr std::size_t count = stop_signals.size() + 1 + fatal_signals.size();

  void install(std::size_t slot, int signal, void (*handler)(int), int flags) {
    struct sigaction action{};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    signals_[slot] = signal;
    sigaction(signal, &action, &previous_[slot]);
    installed_ = slot + 1;
  }

  std::array<int, count> signals_{};
  std::array<struct sigaction, count> previous_{};
  std::size_t installed_ = 0;
  int ignored_after_ = 0;
  // Aligned as a stack must be (AddressSanitizer checks it on every longjmp, Unicorn's included).
  alignas(16) std::array<char, 64 * 1024> alternate_stack_{};
  stack_t previous_stack_{};
};

// While the pop-up is open the status line says where the program it interrupted stands (for
// F2 in the address dialog, and the snapshots); nothing otherwise.
std::string popup_context(const machine::InterruptedProgramQuery& interrupted) {
  const std::optional<machine::Registers> regs = interrupted ? interrupted() : std::nullopt;
  return regs ? "pop-up over " + where_text(*regs) : std::string();
}

// The loop: a slice of the machine, the keys that came meanwhile, and a redraw when one is due.
int interact(machine::Machine& machine, const std::filesystem::path& drive, TerminalScreen& screen,
             const machine::InterruptedProgramQuery& interrupted) {
  FdByteSource tty(STDIN_FILENO);
  HostKeyDecoder decoder(tty);
  auto last_draw = steady_clock::now() - redraw_interval;
  while (true) {
    if (stop_signal != 0) return 128 + stop_signal;
    if (resize_pending != 0) {
      resize_pending = 0;
      screen.resized();
    }

    const machine::MachineState state = machine.run_slice();
    if (state == machine::MachineState::cpu_fault) return 1;
    if (state != machine::MachineState::running) return 0;

    milliseconds wait = machine.idle() ? idle_key_wait : milliseconds{0};
    while (const std::optional<HostInput> input = decoder.poll(wait)) {
      wait = milliseconds{0};
      HostActionOutcome outcome = perform_host_input(*input, machine, drive, interrupted);
      if (outcome.leave) return 0;
      if (outcome.message) screen.show_message(std::move(*outcome.message));
    }
    // Input ends only when the terminal went away: a hangup, whether or not its SIGHUP came first.
    if (tty.closed()) return 128 + SIGHUP;

    for (std::string& notice : machine.notices().take()) screen.show_message(std::move(notice));
    const auto now = steady_clock::now();
    if (now - last_draw >= redraw_interval) {
      screen.show_context(popup_context(interrupted));
      screen.update(machine.memory());
      last_draw = now;
    }
  }
}

}  // namespace

int run_interactive(machine::Machine& machine, const std::filesystem::path& drive,
                    const machine::InterruptedProgramQuery& interrupted) {
  stop_signal = 0;
  resize_pending = 0;
  const auto guard = std::make_unique<SignalGuard>();  // heap: its alternate stack is 64 KiB
  // exit() from anywhere else must not leave the terminal raw either.
  static const bool exit_hook = std::atexit([] { TerminalScreen::emergency_close(); }) == 0;
  (void)exit_hook;

  int status = 0;
  {
    TerminalScreen screen;
    if (!screen.opened()) {
      std::cerr << "memsnatcher: the interactive machine needs a terminal (or use --headless)\n";
      return 1;
    }
    status = interact(machine, drive, screen, interrupted);
  }
  // A hangup's SIGHUP may come only after the end of input, and so after the run; with the terminal
  // gone it has nothing left to stop, and it must not turn the exit status into a death.
  if (status == 128 + SIGHUP) guard->ignore_afterwards(SIGHUP);
  // After curses has given the terminal back, so the message stays readable.
  if (machine.state() == machine::MachineState::cpu_fault) {
    std::cerr << "memsnatcher: the machine failed: " << machine.last_error() << '\n';
  }
  return status;
}

}  // namespace frontend
