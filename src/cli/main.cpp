// memsnatcher: the interactive machine, the headless run, and the batch subcommands.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/batch_disasm.h"
#include "cli/batch_dump.h"
#include "cli/batch_find.h"
#include "cli/batch_rip.h"
#include "cli/batch_rip_program.h"
#include "cli/command_line.h"
#include "cli/key_script_file.h"
#include "cli/machine_boot.h"
#include "frontend/headless.h"
#include "frontend/terminal.h"
#ifdef MSN_WINDOW
#include "frontend/window.h"
#endif

namespace {

// Ties a command's table to the function that runs it. The table supplies both the name `main`
// matches and the usage lines `machine_command` lists, so one entry in `subcommands` serves
// dispatch and help.
struct Subcommand {
  const cli::CommandTable* table;
  int (*run)(int argc, char** argv);
};
const Subcommand subcommands[] = {
    {&cli::disasm_command, cli::batch_disasm},
    {&cli::dump_command, cli::batch_dump},
    {&cli::find_command, cli::batch_find},
    {&cli::rip_command, cli::batch_rip},
    {&cli::rip_program_command, cli::batch_rip_program},
};

constexpr cli::CommandOption machine_options[] = {
    {"--drive", "DIR", "the host folder that is drive C: (default: the bundled programs beside the binary)"},
    {"--terminal", "", "the machine's screen in the terminal"},
    {"--window", "", "the machine's screen in a window of its own"},
    {"--record", "", "the execution record on from the start"},
    {"--headless", "", "no screen: type the key script, then write the text screen and exit"},
    {"--keys", "SCRIPT", "the keys the headless run types, or @FILE for the keys in FILE"},
    {"--screen", "FILE", "where the headless run writes the text screen at its end (-: standard output)"},
    {"--timeout", "SECONDS", "the longest the headless run may take (exit status 3 when it runs out)"},
};

// The machine's own lines, then every command's.
const cli::CommandTable& machine_command() {
  // `table` below keeps only a view of this text, so the string has to be static as well and live
  // as long as the table.
  static const std::string usage = [] {
    std::string text =
        "memsnatcher [--drive DIR] [--terminal | --window] [--record]\n"
        "       memsnatcher --headless --drive DIR --keys SCRIPT [--screen FILE] [--timeout SECONDS] "
        "[--record]";
    for (const Subcommand& command : subcommands) text += "\n       " + std::string(command.table->usage);
    return text + "\nA key script given as @FILE is read from FILE.";
  }();
  static const cli::CommandTable table{"", usage, machine_options,
                                       "memsnatcher COMMAND --help tells more of each command.\n"};
  return table;
}

int usage(const std::string& problem) { return cli::usage_error(machine_command(), problem); }

// The folder of bundled programs beside the binary (build/drive).
std::filesystem::path bundled_drive(const char* argv0) {
  // On Linux this link names the running binary even when the shell found it through PATH and
  // argv[0] has no folder. If it cannot be read, argv[0] must do: "build/memsnatcher" gives
  // "build/drive".
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = argv0;
  return exe.parent_path() / "drive";
}

// The optional members tell a word that was not given from an empty one, so an empty key script
// still satisfies the check for --keys. `screen` makes no such difference: an empty name counts as
// not given.
struct MachineArgs {
  bool headless = false;
  bool record = false;
  bool window = false;    // the machine in a window of its own instead of the terminal
  bool terminal = false;
  std::optional<std::filesystem::path> drive;
  std::optional<std::string> keys;
  std::string screen;
  std::optional<double> timeout_seconds;
};

// The words read into what they ask for; nothing after the message when they do not go together.
std::optional<MachineArgs> machine_args(const cli::CommandWords& words, int& status) {
  // Set to failure up front, so the early returns below need not touch it; only the last step
  // makes it 0.
  status = cli::usage_status;
  MachineArgs args;
  args.headless = words.has("--headless");
  args.record = words.has("--record");
  args.window = words.has("--window");
  args.terminal = words.has("--terminal");
  if (words.has("--drive")) args.drive = words.at("--drive");
  if (words.has("--keys")) args.keys = words.at("--keys");
  if (words.has("--screen")) args.screen = words.at("--screen");
  if (words.has("--timeout")) {
    const std::string& text = words.at("--timeout");
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // Refuses text without a number, anything after the number ("10s"), zero and negative values.
    // Written as !(seconds > 0) and not as seconds <= 0, the test also refuses "nan", which strtod
    // accepts.
    if (end == text.c_str() || *end != '\0' || !(seconds > 0)) {
      usage("--timeout takes a positive number of seconds");
      return std::nullopt;
    }
    args.timeout_seconds = seconds;
  }
  // The first rule broken gives the only message, so the order counts: --headless --window without
  // --keys is told about the missing --keys, and about the window only once that is mended.
  const char* problem = nullptr;
  if (args.headless && (!args.drive || !args.keys))
    problem = "--headless needs --drive and --keys";
  else if (!args.headless && (args.keys || !args.screen.empty() || args.timeout_seconds))
    problem = "--keys, --screen and --timeout go with --headless";
  else if (args.window && args.terminal)
    problem = "--window and --terminal exclude each other";
  else if (args.headless && (args.window || args.terminal))
    problem = "--headless shows no window and no terminal";
#ifndef MSN_WINDOW
  else if (args.window)
    problem = "this memsnatcher was built without the window (no SDL2)";
#endif
  if (problem != nullptr) {
    usage(problem);
    return std::nullopt;
  }
  status = 0;
  return args;
}

// Takes the command line through parsing, checks, boot and front end, stopping at the first step
// that fails. The status is 2 for a bad command line, drive or script, 1 for a failed boot, 0
// after --help, and otherwise what the front end returns.
int run_machine(int argc, char** argv) {
  int status = 0;
  const auto words = cli::read_command_line(machine_command(), argc, argv, status);
  if (!words) return status;
  const auto parsed = machine_args(*words, status);
  if (!parsed) return status;
  const MachineArgs& args = *parsed;
  // The bundled folder serves interactive runs only; machine_args has already refused --headless
  // without --drive.
  const std::filesystem::path drive = args.drive.value_or(bundled_drive(argv[0]));
  std::error_code ec;
  // With an error code passed in, a path that cannot be examined does not throw; it is reported as
  // not existing.
  if (!std::filesystem::exists(drive, ec)) return usage("the drive folder " + drive.string() + " does not exist");
  if (!std::filesystem::is_directory(drive, ec)) return usage("the drive folder " + drive.string() + " is not a folder");

  // Before the machine boots: a script that cannot be read is a bad command line.
  std::optional<std::string> script;
  if (args.keys) {
    std::string problem;
    script = cli::read_key_script(*args.keys, problem);
    if (!script) {
      std::fprintf(stderr, "memsnatcher: %s\n", problem.c_str());
      return cli::usage_status;
    }
  }

  // `boot` has to live until the front end returns, since it owns the machine and the
  // interrupted-program query that are handed over below.
  cli::MachineBoot boot(drive, /*interactive=*/!args.headless);
  if (!boot.ok()) {
    std::fprintf(stderr, "memsnatcher: %s\n", boot.error().c_str());
    return 1;
  }
  // Must come before the front ends, whose results are returned straight from this function.
  if (args.record) boot.machine().set_recording(true);
#ifdef MSN_WINDOW
  if (args.window) return frontend::run_window(boot.machine(), drive, boot.interrupted_program());
#endif
  if (!args.headless) return frontend::run_interactive(boot.machine(), drive, boot.interrupted_program());

  frontend::HeadlessOptions options;
  // Holds a value here: --headless does not pass machine_args without --keys, and an unreadable
  // script has already returned.
  options.keys = *script;
  options.screen_path = args.screen;
  options.timeout_seconds = args.timeout_seconds;
  options.snapshots = {drive, boot.interrupted_program()};
  return frontend::run_headless(boot.machine(), options);
}

}  // namespace

// Only the first word can pick a subcommand, by exact match. The shift by one makes the command's
// name its argv[0], as read_command_line expects: "memsnatcher dump X" runs with argc 2 and
// {"dump", "X"}. Everything else, an unknown name included, goes to the machine's own table.
int main(int argc, char** argv) {
  if (argc >= 2)
    for (const Subcommand& command : subcommands)
      if (command.table->command == argv[1]) return command.run(argc - 1, argv + 1);
  return run_machine(argc, argv);
}
