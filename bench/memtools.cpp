// memsnatcher find over a whole 64 KiB segment of real code, with a pattern that hits often and
// one that never hits, and memsnatcher dump of the same 64 KiB: each run a whole process, from
// start to exit, with its output going to /dev/null.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "memtools/search_pattern.h"
#include "memtools/search_scan.h"
#include "platform/memory.h"
#include "run_process.h"

namespace {

// The biggest program of the corpus fills a segment with real code and data.
const std::filesystem::path& image_path() {
  static const std::filesystem::path path =
      std::filesystem::path(MSN_CORPUS_DIR) / "msdos" / "v4.0_src_TOOLS_MASM.EXE";
  return path;
}
constexpr const char* load_at = "1000:0000";
constexpr const char* segment_length = "65536";


// The hits of the pattern in the segment, counted in this process, so the figures say how much
// output each run printed.
std::uint32_t count_hits(const std::string& pattern_text) {
  std::ifstream in(image_path(), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  platform::Memory memory;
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
  if (bench::run_process(arguments) != 0) {
    state.SkipWithError("the binary does not run this command (yet)");
    return;
  }
  for (auto _ : state)
    if (bench::run_process(arguments) != 0) state.SkipWithError("the command failed");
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
