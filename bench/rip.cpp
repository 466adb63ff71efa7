// memsnatcher rip over a whole 64 KiB segment of real code beside memsnatcher disasm of the same
// bytes, each run a whole process from start to exit, in one run; the rip should cost at most
// three times the disassembly. The rip walks the segment twice (scan and output), traces the
// routines it calls and writes the assembler file; the disassembly prints one listing line per
// instruction to /dev/null.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "platform/memory.h"
#include "run_process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* load_at = "1000:0000";

// The load module of the corpus' biggest assembler-written program: its first 64 KiB are the
// segment ripped, and the rest stands behind it as it would in memory, for the routines that
// the segment calls beyond its end.
struct Image {
  fs::path dir = fs::temp_directory_path() / ("msn-bench-rip-" + std::to_string(::getpid()));
  fs::path path = dir / "MASM.BIN";
  fs::path output = dir / "RIP.ASM";
  std::uint32_t instructions = 0;  // in the segment, as the rip's main walk counts them
  bool ok = false;

  Image() {
    const fs::path source = fs::path(MSN_CORPUS_DIR) / "msdos" / "v4.0_src_TOOLS_MASM.EXE";
    std::ifstream in(source, std::ios::binary);
    const std::vector<char> file{std::istreambuf_iterator<char>(in), {}};
    if (file.size() < 28) return;
    const std::size_t header = static_cast<std::size_t>(static_cast<std::uint8_t>(file[8]) |
                                                        static_cast<std::uint8_t>(file[9]) << 8) * 16;
    if (file.size() < header + 0x10000) return;
    fs::create_directories(dir);
    std::ofstream(path, std::ios::binary)
        .write(file.data() + header, static_cast<std::streamsize>(file.size() - header));
    platform::Memory memory;
    for (std::size_t i = header; i < file.size() && i - header < 0x20000; ++i)
      memory.write8(static_cast<std::uint32_t>(0x10000 + i - header), static_cast<std::uint8_t>(file[i]));
    disasm::DisasmState d(memory);
    d.fetch_base = {0x1000, 0};
    std::uint32_t walked = 0;
    do {
      walked += disasm::disasm_line(d);
      ++instructions;
    } while (walked < 0xFFFF);
    ok = true;
  }
  ~Image() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

const Image& image() {
  static const Image i;
  return i;
}


// Seconds per run, for the comparison printed at the end.
double rip_seconds = 0;
double disasm_seconds = 0;

void time_command(benchmark::State& state, const std::vector<std::string>& arguments,
                  double& seconds) {
  if (!image().ok) {
    state.SkipWithError("no corpus at " MSN_CORPUS_DIR "/msdos");
    return;
  }
  if (bench::run_process(arguments) != 0) {
    state.SkipWithError("the binary does not run this command (yet)");
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (bench::run_process(arguments) != 0) state.SkipWithError("the command failed");
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 0x10000);
  state.counters["instructions"] = image().instructions;
}

void BM_disasm_segment(benchmark::State& state) {
  time_command(state,
               {"disasm", image().path.string(), "--load", load_at, "--at", load_at, "--count",
                std::to_string(image().instructions)},
               disasm_seconds);
}

void BM_rip_segment(benchmark::State& state) {
  time_command(state,
               {"rip", image().path.string(), "--load", load_at, "--at", load_at, "--end", "FFFF",
                "-o", image().output.string()},
               rip_seconds);
}

BENCHMARK(BM_disasm_segment)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_rip_segment)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (rip_seconds > 0 && disasm_seconds > 0)
    std::printf("rip / disasm of the same 64 KiB: %.2f (goal: at most 3)\n",
                rip_seconds / disasm_seconds);
  return 0;
}
