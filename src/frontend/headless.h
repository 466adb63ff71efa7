#pragma once
// The headless run: a booted machine is typed a key script and run until the script is used up
// and the machine has waited idle for input for one second of machine time (or it stopped by
// itself, or a wall-time limit ran out); then the text screen is the result. Machine time alone
// paces everything inside, so the same script gives the same screen on every run.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/screen_text.h"
#include "machine/interrupted_program.h"
#include "machine/machine.h"

namespace frontend {

enum class HeadlessOutcome {
  finished,    // script used up and the machine idle for input long enough
  stopped,     // the machine stopped by itself (the command prompt's `exit`)
  timed_out,   // the wall-time limit ran out first
  cpu_fault,   // the CPU engine failed; message says why
  bad_script,  // the key script was rejected before anything ran; message says where
};

struct HeadlessResult {
  HeadlessOutcome outcome = HeadlessOutcome::finished;
  std::string screen;   // screen_dump() at the end, in every outcome
  std::string message;  // for cpu_fault and bad_script
  std::vector<std::string> snapshots;  // what each {Snapshot} did, as describe() says it
};

// Where the script's {Snapshot}s go, and who knows the program an open pop-up interrupted.
struct SnapshotPlace {
  std::filesystem::path folder;
  machine::InterruptedProgramQuery interrupted;
};

class HeadlessRun {
 public:
  // Machine time the machine must wait idle for input, with the script used up, to be done.
  static constexpr std::uint64_t settle_ns = 1'000'000'000;

  explicit HeadlessRun(machine::Machine& machine, SnapshotPlace snapshots = {})
      : machine_(machine), snapshots_(std::move(snapshots)) {}

  // May be called again on the same machine to go on with another script, unless it timed out
  // (the machine was stopped then).
  HeadlessResult run(std::string_view script,
                     std::optional<std::chrono::milliseconds> wall_limit = std::nullopt);

 private:
  machine::Machine& machine_;
  SnapshotPlace snapshots_;  // no folder: {Snapshot} fails with a message
};

// Exit statuses of the headless command line.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;     // the CPU engine failed, or the screen file could not be written
inline constexpr int exit_usage = 2;      // a bad key script or option
inline constexpr int exit_timed_out = 3;  // the screen is still written

struct HeadlessOptions {
  std::string keys;                      // the key script
  std::string screen_path;               // "-": standard output; empty: the screen is not written
  std::optional<double> timeout_seconds;  // wall time; none: no limit
  SnapshotPlace snapshots;                // the drive folder, for {Snapshot}
};

// The headless command line on a booted machine: runs, writes the screen, reports problems on
// `err`, and gives the exit status.
int run_headless(machine::Machine& machine, const HeadlessOptions& options, std::ostream& out,
                 std::ostream& err);
int run_headless(machine::Machine& machine, const HeadlessOptions& options);

}  // namespace frontend
