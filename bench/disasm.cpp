// The quiet disassembler (text in out_buf, nothing printed) over the code of real DOS programs,
// beside Capstone, Zydis and diStorm producing text from the same bytes in the same run.
// Each one sweeps the whole stretch linearly; an undecodable byte counts as one instruction.
#include <benchmark/benchmark.h>
#include <capstone/capstone.h>
#include <distorm3/distorm.h>
#include <Zydis/Zydis.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "platform/memory.h"

namespace {

constexpr std::uint32_t code_start = 0x10000;  // linear address of the stretch, 1000:0000

// The load modules of the corpus programs (each up to 64 KB), one after another in memory.
struct Corpus {
  platform::Memory memory;
  // Bytes loaded so far, and so also the offset where the next module goes. It stays 0 when
  // nothing could be loaded, which is what have_corpus tests.
  std::uint32_t size = 0;

  Corpus() {
    const auto dir = std::filesystem::path(MSN_CORPUS_DIR) / "msdos";
    if (!std::filesystem::is_directory(dir)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".COM" || e.path().extension() == ".EXE") files.push_back(e.path());
    // Directory iteration has no fixed order. Sorting keeps the byte stream the same from run to
    // run, and also decides which programs get in before memory is full.
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
      std::ifstream in(path, std::ios::binary);
      std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      std::size_t from = 0;
      // An MZ file starts with a header of at least 28 bytes whose word at offset 8 gives its size
      // in 16-byte paragraphs: bytes 20h 00h mean 32 * 16 = 512 bytes to skip. A file without the
      // signature is taken from its first byte.
      if (bytes.size() >= 28 && bytes[0] == 'M' && bytes[1] == 'Z')
        from = std::size_t{static_cast<std::size_t>(bytes[8] | bytes[9] << 8)} * 16;
      const std::size_t n = std::min<std::size_t>(bytes.size() - std::min(from, bytes.size()), 0x10000);
      // The stretch must end by the 1 MB mark, which leaves 0xF0000 bytes from code_start. The
      // first module that does not fit ends the loading, even if a later one is smaller.
      if (code_start + size + n > 0x100000) break;
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), n, memory.data() + code_start + size);
      size += static_cast<std::uint32_t>(n);
    }
  }
  const std::uint8_t* bytes() const { return memory.data() + code_start; }
};

const Corpus& corpus() {
  // Built on the first call, which have_corpus makes before the timed loop, so reading the files
  // is not measured.
  static const Corpus c;
  return c;
}

// SkipWithError does not leave the benchmark function, so the caller has to return when this gives
// false.
bool have_corpus(benchmark::State& state) {
  if (corpus().size > 0) return true;
  state.SkipWithError("no corpus at " MSN_CORPUS_DIR "/msdos");
  return false;
}

// Takes the instruction count summed over all iterations, while the corpus size is for one pass
// and is multiplied here. The items set here become the items_per_second that RatioReporter reads.
// Handing over text_bytes keeps the compiler from dropping the reads of the text.
void finish(benchmark::State& state, std::int64_t instructions, std::size_t text_bytes) {
  state.SetItemsProcessed(instructions);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * corpus().size);
  benchmark::DoNotOptimize(text_bytes);
}

void BM_memsnatcher_disasm_line(benchmark::State& state) {
  if (!have_corpus(state)) return;
  disasm::DisasmState s(corpus().memory);
  s.disasm_quiet = 1;
  std::int64_t instructions = 0;
  std::size_t text = 0;
  const std::uint32_t size = corpus().size;
  for (auto _ : state) {
    // The state outlives one pass, so its position is put back to the start of the stretch each
    // time.
    s.fetch_base = platform::FarAddress::normalised(code_start);
    s.fetch_count = 0;
    s.disasm_ip = 0;
    // The returned length drives the sweep. No end is passed to disasm_line, so the last
    // instruction may carry done past size.
    for (std::uint32_t done = 0; done < size; ++instructions) {
      done += disasm::disasm_line(s);
      text += s.out_ptr;
    }
  }
  finish(state, instructions, text);
}

void BM_capstone(benchmark::State& state) {
  if (!have_corpus(state)) return;
  csh handle = 0;
  cs_open(CS_ARCH_X86, CS_MODE_16, &handle);
  cs_insn* insn = cs_malloc(handle);
  std::int64_t instructions = 0;
  std::size_t text = 0;
  for (auto _ : state) {
    const std::uint8_t* code = corpus().bytes();
    std::size_t left = corpus().size;
    std::uint64_t address = 0;
    while (left > 0) {
      // On success Capstone itself advances code, left and address. On failure it leaves them
      // alone, so the else branch steps over one byte, or the loop would never end.
      if (cs_disasm_iter(handle, &code, &left, &address, insn)) {
        text += static_cast<std::size_t>(insn->mnemonic[0] + insn->op_str[0]);
      } else {
        ++code;
        --left;
        ++address;
      }
      ++instructions;
    }
  }
  cs_free(insn, 1);
  cs_close(&handle);
  finish(state, instructions, text);
}

void BM_zydis(benchmark::State& state) {
  if (!have_corpus(state)) return;
  ZydisDecoder decoder;
  ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16);
  ZydisFormatter formatter;
  ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
  ZydisDecodedInstruction insn;
  ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
  char buffer[256];
  std::int64_t instructions = 0;
  std::size_t text = 0;
  for (auto _ : state) {
    const std::uint8_t* code = corpus().bytes();
    std::size_t offset = 0;
    while (offset < corpus().size) {
      if (ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code + offset, corpus().size - offset,
                                              &insn, operands))) {
        // Decoding alone gives no text in Zydis, so formatting is a second step. The offset serves
        // as the instruction's address, from which relative branch targets are worked out.
        ZydisFormatterFormatInstruction(&formatter, &insn, operands, insn.operand_count_visible,
                                        buffer, sizeof buffer, offset, nullptr);
        text += static_cast<unsigned char>(buffer[0]);
        offset += insn.length;
      } else {
        ++offset;
      }
      ++instructions;
    }
  }
  finish(state, instructions, text);
}

void BM_distorm(benchmark::State& state) {
  if (!have_corpus(state)) return;
  static _DecodedInst result[512];
  std::int64_t instructions = 0;
  std::size_t text = 0;
  for (auto _ : state) {
    std::size_t offset = 0;
    while (offset < corpus().size) {
      unsigned int used = 0;
      // Offsets wrap at 64 KB in 16-bit mode, so each batch counts from 0.
      distorm_decode(0, corpus().bytes() + offset, static_cast<int>(corpus().size - offset),
                     Decode16Bits, result, 512, &used);
      // With nothing decoded, offset would not move and result[used - 1] would lie outside the
      // array.
      if (used == 0) break;
      for (unsigned int i = 0; i < used; ++i) text += result[i].mnemonic.length;
      // Offsets in a batch count from 0, so the end of its last instruction is the number of bytes
      // consumed: one at 1500 of 3 bytes moves on by 1503. At 15 bytes at most each, 512
      // instructions stay far below 64 KB.
      offset += static_cast<std::size_t>(result[used - 1].offset + result[used - 1].size);
      instructions += used;
    }
  }
  finish(state, instructions, text);
}

BENCHMARK(BM_memsnatcher_disasm_line)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_capstone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zydis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_distorm)->Unit(benchmark::kMillisecond);

// Prints the usual table, then instructions per second of each and our ratio to each.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("items_per_second");
      // Skipped benchmarks have no such counter, and the run type keeps out the mean and deviation
      // rows of repeated runs. With repetitions the last one's rate stands.
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
        rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto ours = rates_.find("BM_memsnatcher_disasm_line");
    // A filter on the command line can leave our benchmark out, and then there is nothing to
    // compare with.
    if (ours == rates_.end()) return;
    std::printf("\ninstructions per second (with text):\n");
    // Rows come in name order, as the map keeps them. At 30 M/s for ours and 10 M/s for another,
    // that row's ratio is 3.00; our own row shows 1.00.
    for (const auto& [name, rate] : rates_)
      std::printf("  %-28s %7.2f M/s   memsnatcher / this = %.2f\n", name.c_str(), rate / 1e6,
                  ours->second / rate);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

// Written out in place of BENCHMARK_MAIN so that RatioReporter can be passed in as the display
// reporter.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
