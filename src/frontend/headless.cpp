/*
 * Runs the machine from a key script without a terminal and reports how the run ended.
 * HeadlessRun::run parses the script, feeds keys from the slice observer and lets the machine run
 * until it settles, stops or reaches the wall limit. run_headless turns the options into that
 * call, then writes messages to `err`, the screen to its destination, and returns the exit status.
 */
#include "frontend/headless.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "frontend/key_feeder.h"
#include "frontend/snapshot.h"
#include "frontend/watchdog.h"
#include "machine/clock.h"
#include "machine/keyboard_controller.h"

namespace frontend {
namespace {

// Longer limits than this are as good as none, and keep the conversion in range.
constexpr double max_timeout_seconds = 1e9;

}  // namespace

HeadlessResult HeadlessRun::run(std::string_view script,
                                std::optional<std::chrono::milliseconds> wall_limit) {
  KeyScript parsed = parse_key_script(script);
  if (!parsed.ok()) {
    // A bad script returns before the machine has run, so the dump shows the screen as it stood.
    return {HeadlessOutcome::bad_script, screen_dump(machine_.memory()), parsed.error->describe(), {}};
  }

  std::vector<std::string> snapshots;
  KeyFeeder feeder(std::move(parsed.events), [&] {
    const SnapshotResult taken =
        snapshots_.folder.empty()
            ? SnapshotResult{std::nullopt, "this run has no folder for snapshots"}
            : take_snapshot(machine_, snapshots_.folder, snapshots_.interrupted);
    snapshots.push_back(describe(taken));
  });
  machine::KeyboardController& keyboard = machine_.keyboard();
  machine::Clock& clock = machine_.clock();
  // The observer holds references to locals of this function, the feeder among them, so it has to
  // be removed before they go out of scope.
  machine_.set_slice_observer([&] {
    feeder.step(keyboard, machine_.pic(), machine_.memory(), clock.now_ns());
  });

  // Done once the machine has sat idle, with nothing left to type, for settle_ns of machine time
  // without a break; any slice that ends busy starts the count again.
  std::optional<std::uint64_t> idle_since_ns;
  // Lives outside the predicate because the state returned by the machine's run is not what tells
  // a settled end from other stops.
  bool settled = false;
  const auto done = [&] {
    if (!feeder.used_up(keyboard) || !machine_.idle()) {
      idle_since_ns.reset();
      return false;
    }
    const std::uint64_t now = clock.now_ns();
    // The first idle check only records the time; the difference is then 0, and later checks
    // measure from there.
    if (!idle_since_ns) idle_since_ns = now;
    settled = now - *idle_since_ns >= settle_ns;
    return settled;
  };

  std::optional<Watchdog> watchdog;
  if (wall_limit) watchdog.emplace(*wall_limit, [this] { machine_.request_stop(); });
  const machine::MachineState state = machine_.run(done);
  // Without a wall limit there is no watchdog, and the run cannot count as timed out.
  const bool timed_out = watchdog && watchdog->disarm();
  watchdog.reset();
  machine_.set_slice_observer({});

  // Taken after the run, so the dump is the final screen. `stopped` remains the outcome when none
  // of the cases below applies.
  HeadlessResult result{HeadlessOutcome::stopped, screen_dump(machine_.memory()), {}, std::move(snapshots)};
  // Tested first, so a run that settled counts as finished even if the wall limit expired at the
  // same moment.
  if (settled) {
    result.outcome = HeadlessOutcome::finished;
  } else if (timed_out) {
    result.outcome = HeadlessOutcome::timed_out;
  } else if (state == machine::MachineState::cpu_fault) {
    result.outcome = HeadlessOutcome::cpu_fault;
    result.message = machine_.last_error();
  }
  return result;
}

int run_headless(machine::Machine& machine, const HeadlessOptions& options, std::ostream& out,
                 std::ostream& err) {
  std::optional<std::chrono::milliseconds> wall_limit;
  if (options.timeout_seconds) {
    const double seconds = *options.timeout_seconds;
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(seconds > 0)) {
      err << "memsnatcher: --timeout needs a positive number of seconds\n";
      return exit_usage;
    }
    // Rounds up, so a tiny positive limit such as 0.0004 s becomes 1 ms instead of 0. The cap
    // applies before the conversion, which keeps infinity within the integer's range.
    wall_limit = std::chrono::milliseconds(
        static_cast<std::int64_t>(std::ceil(std::min(seconds, max_timeout_seconds) * 1000)));
  }

  const HeadlessResult result = HeadlessRun(machine, options.snapshots).run(options.keys, wall_limit);
  for (const std::string& snapshot : result.snapshots) err << "memsnatcher: " << snapshot << '\n';
  // What the terminal would show on its status line: where a rip's file went on the host.
  for (const std::string& notice : machine.notices().take()) err << "memsnatcher: " << notice << '\n';
  if (result.outcome == HeadlessOutcome::bad_script) {
    err << "memsnatcher: " << result.message << '\n';
    return exit_usage;
  }

  // `finished` and `stopped` both leave this at exit_ok.
  int status = exit_ok;
  if (result.outcome == HeadlessOutcome::timed_out) {
    err << "memsnatcher: timed out after " << *options.timeout_seconds << " s of wall time\n";
    status = exit_timed_out;
  } else if (result.outcome == HeadlessOutcome::cpu_fault) {
    err << "memsnatcher: the machine failed: " << result.message << '\n';
    status = exit_failed;
  }

  // The screen is also written after a timeout or a fault, where it shows how far the run got. An
  // empty path writes none.
  if (options.screen_path == "-") {
    out << result.screen << std::flush;
  } else if (!options.screen_path.empty()) {
    std::ofstream file(options.screen_path, std::ios::binary | std::ios::trunc);
    file << result.screen;
    // Closing flushes the file, so the test below catches late write errors as well as a failed
    // open. Such a failure replaces the status of the run.
    file.close();
    if (!file) {
      err << "memsnatcher: cannot write the screen to " << options.screen_path << '\n';
      return exit_failed;
    }
  }
  return status;
}

int run_headless(machine::Machine& machine, const HeadlessOptions& options) {
  return run_headless(machine, options, std::cout, std::cerr);
}

}  // namespace frontend
