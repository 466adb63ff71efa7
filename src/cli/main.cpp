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
#include "cli/key_script_file.h"
#include "cli/machine_boot.h"
#include "frontend/headless.h"
#include "frontend/terminal.h"
#ifdef MSN_WINDOW
#include "frontend/window.h"
#endif

namespace {

constexpr int exit_usage = 2;

const char usage_text[] =
    "usage: memsnatcher [--drive DIR] [--terminal | --window] [--record]\n"
    "       memsnatcher --headless --drive DIR --keys SCRIPT [--screen FILE] [--timeout SECONDS] [--record]\n"
    "       memsnatcher disasm IMAGE [--load SEG:OFF] --at SEG:OFF [--count N]\n"
    "       memsnatcher dump   IMAGE [--load SEG:OFF] --at SEG:OFF --length N\n"
    "       memsnatcher find   IMAGE [--load SEG:OFF] --at SEG:OFF --length N PATTERN\n"
    "       memsnatcher rip    IMAGE [--load SEG:OFF] --at SEG:OFF --end OFF -o FILE\n"
    "       memsnatcher rip-program PROGRAM.COM [--drive DIR] [--args TEXT] [--keys SCRIPT] -o FILE\n"
    "       memsnatcher rip-program --snapshot SNAP.BIN --map SNAP.MAP --block SEG -o FILE\n"
    "A key script given as @FILE is read from FILE.\n";

int usage(const std::string& problem) {
  std::fprintf(stderr, "memsnatcher: %s\n%s", problem.c_str(), usage_text);
  return exit_usage;
}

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

// The folder of bundled programs beside the binary (build/drive).
std::filesystem::path bundled_drive(const char* argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = argv0;
  return exe.parent_path() / "drive";
}

int run_machine(int argc, char** argv) {
  MachineArgs args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--headless") {
      args.headless = true;
    } else if (arg == "--record") {
      args.record = true;
    } else if (arg == "--window") {
      args.window = true;
    } else if (arg == "--terminal") {
      args.terminal = true;
    } else if (arg == "--drive" || arg == "--keys" || arg == "--screen" || arg == "--timeout") {
      const char* v = value();
      if (v == nullptr) return usage(std::string(arg) + " needs a value");
      if (arg == "--drive") args.drive = v;
      if (arg == "--keys") args.keys = v;
      if (arg == "--screen") args.screen = v;
      if (arg == "--timeout") {
        char* end = nullptr;
        const double seconds = std::strtod(v, &end);
        if (end == v || *end != '\0' || seconds <= 0) return usage("--timeout takes a positive number of seconds");
        args.timeout_seconds = seconds;
      }
    } else {
      return usage("unknown argument " + std::string(arg));
    }
  }
  if (args.headless && (!args.drive || !args.keys)) return usage("--headless needs --drive and --keys");
  if (!args.headless && (args.keys || !args.screen.empty() || args.timeout_seconds))
    return usage("--keys, --screen and --timeout go with --headless");
  if (args.window && args.terminal) return usage("--window and --terminal exclude each other");
  if (args.headless && (args.window || args.terminal)) return usage("--headless shows no window and no terminal");
#ifndef MSN_WINDOW
  if (args.window) return usage("this memsnatcher was built without the window (no SDL2)");
#endif
  const std::filesystem::path drive = args.drive.value_or(bundled_drive(argv[0]));
  std::error_code ec;
  if (!std::filesystem::is_directory(drive, ec)) return usage("the drive folder " + drive.string() + " is not a folder");

  // Before the machine boots: a script that cannot be read is a bad command line.
  std::optional<std::string> script;
  if (args.keys) {
    std::string problem;
    script = cli::read_key_script(*args.keys, problem);
    if (!script) {
      std::fprintf(stderr, "memsnatcher: %s\n", problem.c_str());
      return exit_usage;
    }
  }

  cli::MachineBoot boot(drive, /*interactive=*/!args.headless);
  if (!boot.ok()) {
    std::fprintf(stderr, "memsnatcher: %s\n", boot.error().c_str());
    return 1;
  }
  if (args.record) boot.machine().set_recording(true);
#ifdef MSN_WINDOW
  if (args.window) return frontend::run_window(boot.machine(), drive, boot.interrupted_program());
#endif
  if (!args.headless) return frontend::run_interactive(boot.machine(), drive, boot.interrupted_program());

  frontend::HeadlessOptions options;
  options.keys = *script;
  options.screen_path = args.screen;
  options.timeout_seconds = args.timeout_seconds;
  options.snapshots = {drive, boot.interrupted_program()};
  return frontend::run_headless(boot.machine(), options);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    const std::string_view command = argv[1];
    if (command == "disasm") return cli::batch_disasm(argc - 1, argv + 1);
    if (command == "dump") return cli::batch_dump(argc - 1, argv + 1);
    if (command == "find") return cli::batch_find(argc - 1, argv + 1);
    if (command == "rip") return cli::batch_rip(argc - 1, argv + 1);
    if (command == "rip-program") return cli::batch_rip_program(argc - 1, argv + 1);
    if (command == "--help" || command == "-h") {
      std::fputs(usage_text, stdout);
      return 0;
    }
  }
  return run_machine(argc, argv);
}
