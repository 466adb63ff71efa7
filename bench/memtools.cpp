// memsnatcher find over a whole 64 KiB segment of real code, with a pattern that hits often and
// one that never hits, and memsnatcher dump of the same 64 KiB: each run a whole process, from
// start to exit, with its output going to /dev/null.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/memory.h"
#include "memtools/search_pattern.h"
#include "memtools/search_scan.h"

extern char** environ;

namespace {

// The biggest program of the corpus fills a segment with real code and data.
const std::filesystem::path& image_path() {
  static const std::filesystem::path path =
      std::filesystem::path(MSN_CORPUS_DIR) / "msdos" / "v4.0_src_TOOLS_MASM.EXE";
  return path;
}
constexpr const char* load_at = "1000:0000";
constexpr const char* segment_length = "65536";

// Runs the binary with `arguments`, its standard output and error thrown away; the exit status.
int run_process(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string binary = MSN_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> words = arguments;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The hits of the pattern in the segment, counted in this process, so the figures say how much
// output each run printed.
std::uint32_t count_hits(const std::string& pattern_text) {
  std::ifstream in(image_path(), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  machine::Memory memory;
  for (std::size_t i = 0; i < bytes.size() && i < 0x10000; ++i)
    memory.write8(0x1000, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(bytes[i]));
  const memtools::SearchPattern pattern = memtools::read_pattern(pattern_text);
  memtools::SearchScan scan{0x1000, 0, 0x10000, 0};
  std::uint32_t hits = 0;
  while (const auto hit = memtools::next_hit(memory, scan, pattern.view())) {
    ++hits;
    if (memtools::hit_ends_search(*hit, pattern.length)) break;
  }
  return hits;
}

void time_command(benchmark::State& state, const std::vector<std::string>& arguments) {
  if (!std::filesystem::exists(image_path())) {
    state.SkipWithError("no corpus at " MSN_CORPUS_DIR "/msdos");
    return;
  }
  if (run_process(arguments) != 0) {
    state.SkipWithError("the binary does not run this command (yet)");
    return;
  }
  for (auto _ : state)
    if (run_process(arguments) != 0) state.SkipWithError("the command failed");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 0x10000);
}

std::vector<std::string> find_arguments(const std::string& pattern) {
  return {"find", image_path().string(), "--load", load_at, "--at", load_at, "--length",
          segment_length, pattern};
}

void BM_find_frequent_pattern(benchmark::State& state) {
  // 8Bh, the first byte of every mov between a register and memory.
  const std::string pattern = "8B";
  time_command(state, find_arguments(pattern));
  state.counters["hits"] = count_hits(pattern);
}

void BM_find_absent_pattern(benchmark::State& state) {
  const std::string pattern = "'never in MASM";
  time_command(state, find_arguments(pattern));
  state.counters["hits"] = count_hits(pattern);
}

void BM_dump_segment(benchmark::State& state) {
  time_command(state, {"dump", image_path().string(), "--load", load_at, "--at", load_at,
                       "--length", segment_length});
}

BENCHMARK(BM_find_frequent_pattern)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_find_absent_pattern)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_dump_segment)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
