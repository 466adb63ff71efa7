/*
 * Rips a whole program to one source file, from a recorded run or from a snapshot.
 * batch_rip_program picks the path. rip_from_run checks the words, copies the program to a
 * temporary drive, types its name there with recording on and finds its load in the record;
 * rip_from_snapshot rebuilds a record from a map file and takes the bytes out of memory. Both
 * paths meet in program_run, which turns linear addresses into program offsets, and write_rip,
 * which writes the file and sets the exit status.
 */
#include "cli/batch_rip_program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "cli/batch_image.h"
#include "cli/host_file.h"
#include "cli/key_script_file.h"
#include "cli/machine_boot.h"
#include "cli/output_probe.h"
#include "frontend/headless.h"
#include "frontend/key_script.h"
#include "machine/dos/program_image.h"
#include "machine/execution_record.h"
#include "ripper/program_rip.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* command = "rip-program";
// A .COM program is at most a segment less its PSP.
constexpr std::size_t max_com_bytes = 0xFF00;
// An .EXE program is ripped whole when its module and the memory it asks for fit a segment.
constexpr std::size_t max_exe_bytes = 0x10000 + 0x10000;
constexpr std::size_t max_map_bytes = 64 << 20;
// Places listed on screen for each kind of numeric reference; the file lists them all.
constexpr std::size_t screen_places = 8;
// The file is written, but the run was cut short: as the headless run's timeout.
constexpr int exit_unfinished = frontend::exit_timed_out;
// The help text of --timeout repeats this number, so the two change together.
constexpr double default_timeout_seconds = 300;

// Of these, -o alone is marked needed: PROGRAM and --snapshot replace each other, so
// batch_rip_program and rip_from_snapshot check the rest themselves.
constexpr CommandOption command_options[] = {
    {"PROGRAM", "", "the .COM or .EXE program to run and rip"},
    {"--drive", "DIR", "files to put beside the program on its drive"},
    {"--args", "TEXT", "what is typed after the program's name"},
    {"--keys", "SCRIPT", "keys typed once the program runs, or @FILE for the keys in FILE"},
    {"--timeout", "SECONDS", "the longest the run may take (300; exit status 3 when it runs out)"},
    {"--snapshot", "SNAP.BIN", "a snapshot's memory, instead of a run"},
    {"--map", "SNAP.MAP", "the execution record written with the snapshot"},
    {"--block", "SEG", "the program's memory block in the snapshot (its PSP)"},
    {"-o", "FILE", "the source file to write", true},
};

int usage_error(const std::string& problem) { return cli::usage_error(rip_program_command, problem); }

// The offsets of a program loaded at `linear` (its offset `origin` there) that the record saw.
ripper::ProgramRun program_run(const machine::ExecutionRecord& record, std::uint32_t linear,
                               std::vector<std::uint8_t> bytes, std::string name,
                               std::optional<ripper::ExeLayout> exe = std::nullopt) {
  ripper::ProgramRun run;
  run.name = std::move(name);
  run.bytes = std::move(bytes);
  // An .EXE's offsets count from the start of its load module; without a layout the origin that
  // ProgramRun starts with is kept.
  if (exe) run.origin = 0;
  run.exe = std::move(exe);
  const std::uint32_t size = static_cast<std::uint32_t>(run.bytes.size());
  for (std::uint32_t i = 0; i < size; ++i)
    if (record.instruction_at(linear + i)) run.executed.insert(static_cast<std::uint16_t>(run.origin + i));
  for (const machine::Transfer& t : record.transfers()) {
    // Both ends must lie inside the program, so a jump into DOS or out of another program is
    // dropped. With origin 0 and linear 10100h, a jump from 10123h to 10200h is kept as 23h to
    // 100h.
    if (t.site < linear || t.site >= linear + size || t.target < linear || t.target >= linear + size) continue;
    run.indirect.emplace(static_cast<std::uint16_t>(run.origin + t.site - linear),
                         static_cast<std::uint16_t>(run.origin + t.target - linear));
  }
  return run;
}

// `cut_off`: what is said in front when the timeout ended the run.
int write_rip(const ripper::ProgramRun& run, const std::string& output, const std::string& cut_off = "") {
  ripper::ProgramRipReport report;
  const std::string source = ripper::rip_program(run, report);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << source;
  // Closing flushes the buffer, so a write that fails late, on a full disk for instance, shows in
  // the test below.
  out.close();
  if (!out) return batch_error(command, "cannot write " + output + ": " + std::strerror(errno));
  std::printf("%s: %s\n", output.c_str(), report.line(screen_places).c_str());
  if (!run.unfinished.empty()) {
    // Standard output may be buffered, so it is flushed to keep its line in front of the note when
    // both go to one place.
    std::fflush(stdout);
    std::fprintf(stderr, "memsnatcher %s: %s%s\n", command, cut_off.c_str(), ripper::unfinished_note(run.unfinished).c_str());
    return exit_unfinished;
  }
  return 0;
}

// A key script's problem as the user wrote it: `offset` characters typed in front of it are not
// counted in the position.
std::optional<std::string> script_problem(const std::string& script, const char* option,
                                          std::size_t offset = 0) {
  const frontend::KeyScript parsed = frontend::parse_key_script(script);
  if (parsed.ok()) return std::nullopt;
  frontend::ScriptError error = *parsed.error;
  // Positions count from 1. For GAME.COM the offset is 9 (the name and a space), so a problem at
  // 12 is reported at 3, the third character of --args; one that falls inside the prefix is
  // reported at 1.
  error.position = error.position > offset ? error.position - offset : 1;
  return std::string(option) + ": " + error.describe();
}

std::optional<std::vector<std::uint8_t>> read_bytes(const std::string& path, std::size_t limit,
                                                    const char* what) {
  HostFile file;
  std::string problem;
  if (!read_host_file(path, limit, file, problem)) {
    batch_error(command, problem);
    return std::nullopt;
  }
  if (file.larger) {
    batch_error(command, path + " is too large for " + what);
    return std::nullopt;
  }
  return std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end());
}

// A drive of its own for the run: the program, and the files of --drive beside it.
struct TemporaryDrive {
  // The process id keeps two runs at the same time in separate folders. The folder is made by
  // rip_from_run, not here, and the destructor removes it on each return from there.
  fs::path path = fs::temp_directory_path() / ("msn-rip-program-" + std::to_string(::getpid()));
  ~TemporaryDrive() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The program's name in the drive: its own when DOS can take it, else the last eight letters,
// digits and underscores of it.
std::string dos_name(const std::string& stem) {
  // Another character throws away what was gathered before it, so MY-GAME gives GAME, LONGFILENAME
  // gives FILENAME and a name ending in a dash gives PROGRAM.
  std::string kept;
  for (const char c : stem)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') kept += c;
    else kept.clear();
  if (kept.size() > 8) kept = kept.substr(kept.size() - 8);
  return kept.empty() ? "PROGRAM" : kept;
}

// The segments of an .EXE file, with its load module in `module`.
std::optional<ripper::ExeLayout> exe_layout_of(const std::vector<std::uint8_t>& file,
                                               std::vector<std::uint8_t>& module, std::string& problem) {
  const auto parsed = machine::dos::parse_program(file);
  // get_if gives null when the parser returned something other than a program image; a file that
  // parses but is not in .EXE form is refused as well, whatever its name.
  const auto* image = std::get_if<machine::dos::ProgramImage>(&parsed);
  if (image == nullptr || !image->exe) {
    problem = "not an .EXE program the loader takes";
    return std::nullopt;
  }
  module.assign(image->module.begin(), image->module.end());
  ripper::ExeHeader header{image->cs, image->ip, image->ss, image->sp, image->min_extra_paragraphs, {}, {}};
  for (const machine::dos::Relocation& r : image->relocations) {
    // 0012h:0034h becomes 120h + 34h = 154h, an offset into the module.
    header.relocations.push_back(std::uint32_t{r.segment} * 16 + r.offset);
    header.relocation_frames.push_back(r.segment);
  }
  return ripper::exe_layout(header, module, problem);
}

// Words, file, keys and output path are checked before the machine boots, as the run may take
// minutes. The rip uses the bytes of the file, not memory that the program may have changed.
int rip_from_run(const std::string& program, const std::map<std::string, std::string>& options,
                 const std::string& output) {
  std::string name = fs::path(program).filename().string();
  // Raised to capitals first, so game.com passes the suffix tests; those tests also guarantee the
  // four characters that are cut off below.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const bool exe = name.ends_with(".EXE");
  if (!name.ends_with(".COM") && !exe)
    return batch_error(command, program + ": only .COM and .EXE programs can be ripped whole");
  name = dos_name(name.substr(0, name.size() - 4)) + (exe ? ".EXE" : ".COM");
  const auto file =
      read_bytes(program, exe ? max_exe_bytes : max_com_bytes, exe ? "an .EXE program" : "a .COM program");
  if (!file) return batch_error_status;
  if (file->empty()) return batch_error(command, program + " is empty");
  // What the run is matched by and ripped from: the .COM image, or the .EXE's load module as the
  // file holds it.
  std::vector<std::uint8_t> bytes = *file;
  std::optional<ripper::ExeLayout> layout;
  if (exe) {
    std::string problem;
    // On success `bytes` holds the load module without the file's header, whose size the load is
    // matched by later.
    layout = exe_layout_of(*file, bytes, problem);
    if (!layout) return batch_error(command, program + ": " + problem);
  }
  std::string script;
  if (const auto keys = options.find("--keys"); keys != options.end()) {
    std::string problem;
    const auto read = read_key_script(keys->second, problem);
    if (!read) return batch_error(command, problem);
    script = *read;
  }
  // The name and --args are typed in front of the script; each is checked on its own, so a
  // problem's position counts in what the user wrote.
  const auto args = options.find("--args");
  const std::string command_line = name + (args != options.end() ? " " + args->second : "") + "{Enter}";
  if (const auto problem = script_problem(script, "--keys")) return usage_error(*problem);
  if (const auto problem = script_problem(command_line, "--args", name.size() + 1)) return usage_error(*problem);
  double timeout = default_timeout_seconds;
  if (const auto given = options.find("--timeout"); given != options.end()) {
    char* end = nullptr;
    timeout = std::strtod(given->second.c_str(), &end);
    // Refuses text with no number in front, text after the number, as in 30s, and anything not
    // above zero; the negated test also refuses NaN.
    if (end == given->second.c_str() || *end != '\0' || !(timeout > 0))
      return usage_error("--timeout takes a positive number of seconds");
  }
  OutputProbe probe(output);
  if (!probe.ok()) return batch_error(command, probe.problem());

  // Declared before the machine, so it is destroyed after it and the folder outlives the machine
  // that uses the drive.
  TemporaryDrive drive;
  std::error_code ec;
  fs::create_directories(drive.path, ec);
  if (ec) return batch_error(command, "cannot make a drive folder " + drive.path.string() + ": " + ec.message());
  if (const auto dir = options.find("--drive"); dir != options.end()) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir->second, ec))
      if (e.is_regular_file()) fs::copy_file(e.path(), drive.path / e.path().filename(), ec);
    if (ec) return batch_error(command, "cannot copy the drive " + dir->second + ": " + ec.message());
  }
  // --drive may have brought a file of the same name; PROGRAM replaces it.
  fs::copy_file(program, drive.path / name, fs::copy_options::overwrite_existing, ec);
  if (ec) return batch_error(command, "cannot copy " + program + ": " + ec.message());

  MachineBoot boot(drive.path, /*interactive=*/false);
  if (!boot.ok()) return batch_error(command, boot.error());
  // Switched on before the name is typed, so that the program's load is in the record too; the
  // search below depends on it.
  boot.machine().set_recording(true);
  frontend::HeadlessRun run(boot.machine());
  const frontend::HeadlessResult result =
      run.run(command_line + script, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::duration<double>(timeout)));
  // A bad script or a processor fault ends here with no source. A timeout goes on, as what ran
  // until then can still be ripped.
  if (result.outcome == frontend::HeadlessOutcome::bad_script) return batch_error(command, result.message);
  if (result.outcome == frontend::HeadlessOutcome::cpu_fault) return batch_error(command, result.message);
  boot.machine().set_recording(false);
  const machine::ExecutionRecord& record = *boot.machine().execution_record();
  for (const machine::ProgramLoad& load : record.loads()) {
    // The first load of the same size is taken as the program; loads of other sizes are skipped.
    if (load.bytes != bytes.size()) continue;
    ripper::ProgramRun ripped = program_run(record, load.linear, bytes, name, layout);
    // The program's PSP lies 100h bytes in front of its first byte; while it is still the
    // current one, the program has not ended.
    const bool running = boot.current_process() == (load.linear - 0x100) / 16;
    std::string cut_off;
    // Tested before `running`, since a program cut off by the timeout can still be the current
    // process and would then be reported as waiting for a key.
    if (result.outcome == frontend::HeadlessOutcome::timed_out) {
      ripped.unfinished = "still running";
      char said[64];
      std::snprintf(said, sizeof said, "timed out after %g s of wall time; ", timeout);
      cut_off = said;
    } else if (running) {
      ripped.unfinished = "waiting for a key";
    }
    probe.keep();
    return write_rip(ripped, output, cut_off);
  }
  return batch_error(command, name + " was not loaded: the run never started it (the screen shows why)\n" +
                                  result.screen);
}

int rip_from_snapshot(const std::map<std::string, std::string>& options, const std::string& output) {
  for (const char* needed : {"--snapshot", "--map", "--block"})
    if (!options.contains(needed)) return usage_error(std::string(needed) + " is needed with a snapshot");
  const auto image = read_bytes(options.at("--snapshot"), platform::memory_bytes, "a snapshot");
  if (!image) return batch_error_status;
  // read_bytes refuses a larger file; a shorter one must be refused here, as it would fill just
  // part of memory.
  if (image->size() != platform::memory_bytes)
    return batch_error(command, options.at("--snapshot") + " is not a snapshot (not 1 MiB + 64 KiB)");
  platform::Memory memory;
  std::copy(image->begin(), image->end(), memory.data());
  std::error_code ec;
  if (!fs::exists(options.at("--map"), ec))
    return batch_error(command, "cannot read " + options.at("--map") +
                                    ": no such file (the map is written only while the record is on: --record or Ctrl+^)");
  const auto map = read_bytes(options.at("--map"), max_map_bytes, "an execution record");
  if (!map) return batch_error_status;
  std::string problem;
  const auto record = machine::ExecutionRecord::from_map(std::string(map->begin(), map->end()), memory, problem);
  if (!record) return batch_error(command, options.at("--map") + ": " + problem);
  const auto block_segment = parse_hex_word(options.at("--block"));
  if (!block_segment)
    return batch_error(command, "--block wants SEG, 1 to 4 hex digits, not \"" + options.at("--block") + "\"");
  const std::uint16_t block = *block_segment;
  // The block's header, a paragraph in front of it, holds its size in paragraphs.
  const std::uint8_t kind = memory.read8(std::uint32_t{block - 1u} * 16);
  const std::uint32_t paragraphs = memory.read16(std::uint32_t{block - 1u} * 16 + 3);
  // More than 100h bytes are asked for, so taking the PSP off the size below cannot wrap round.
  if ((kind != 'M' && kind != 'Z') || paragraphs * 16 <= 0x100)
    return batch_error(command, "no program's memory block starts at " + options.at("--block"));
  const std::uint32_t linear = std::uint32_t{block} * 16 + 0x100;
  // 200h paragraphs give 2000h - 100h = 1F00h bytes. Where the record has a load at this address,
  // a smaller size there wins, which leaves out the memory the block holds after the program.
  std::uint32_t size = std::min<std::uint32_t>(paragraphs * 16 - 0x100, max_com_bytes);
  for (const machine::ProgramLoad& load : record->loads())
    if (load.linear == linear) size = std::min(size, load.bytes);
  // These are the bytes at the time of the snapshot, with any changes made while the program ran,
  // unlike the file bytes that rip_from_run uses.
  std::vector<std::uint8_t> bytes(memory.data() + linear, memory.data() + linear + size);
  return write_rip(program_run(*record, linear, std::move(bytes), "block " + options.at("--block")), output);
}

}  // namespace

const CommandTable rip_program_command{
    "rip-program",
    "memsnatcher rip-program PROGRAM.COM|PROGRAM.EXE [--drive DIR] [--args TEXT] [--keys SCRIPT]\n"
    "       [--timeout SECONDS] -o FILE\n"
    "       memsnatcher rip-program --snapshot SNAP.BIN --map SNAP.MAP --block SEG -o FILE",
    command_options};

int batch_rip_program(int argc, char** argv) {
  int status = 0;
  const auto words = read_command_line(rip_program_command, argc, argv, status);
  if (!words) return status;
  const std::map<std::string, std::string> options(words->given.begin(), words->given.end());
  const std::string program = words->has("PROGRAM") ? words->at("PROGRAM") : "";
  const std::string& output = words->at("-o");
  if (output.empty()) return usage_error("-o FILE is needed");
  // --snapshot decides the path: with it, --drive, --args, --keys and --timeout are not read;
  // without it, --map and --block are not.
  if (options.contains("--snapshot")) {
    if (!program.empty()) return usage_error("a snapshot is ripped without a PROGRAM");
    return rip_from_snapshot(options, output);
  }
  if (program.empty()) return usage_error("PROGRAM or --snapshot is needed");
  return rip_from_run(program, options, output);
}

}  // namespace cli
