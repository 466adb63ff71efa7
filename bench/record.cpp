// The execution record's cost: guest instructions per second on a loop of short blocks with a
// call, a return and a jump through a register (a new block, and an indirect transfer to note,
// every two or three instructions), in the plain machine and with recording on.
#include <benchmark/benchmark.h>

#include <vector>

#include "disasm/instruction_length.h"
#include "machine/execution_record.h"
#include "machine/machine.h"

namespace {

constexpr std::uint16_t seg = 0x1000;

// 0100 inc eax / 0102 call 010A / 0105 jmp si (si = 0107) / 0107 jmp 0100 / 010A inc bx / 010B ret
const std::vector<std::uint8_t> block_loop = {0x66, 0x40, 0xE8, 0x05, 0x00, 0xFF, 0xE6,
                                              0xEB, 0xF7, 0x90, 0x43, 0xC3};
constexpr double instructions_per_pass = 6;

void run_blocks(benchmark::State& state, bool recording) {
  machine::Machine m;
  machine::ExecutionRecord record(m.memory(), disasm::instruction_length);
  m.set_execution_record(&record);
  m.set_recording(recording);
  m.memory().write_block({seg, 0x100}, block_loop);
  m.code_changed(platform::FarAddress{seg, 0x100}.linear(), static_cast<std::uint32_t>(block_loop.size()));
  machine::Registers r;
  r.cs = r.ds = r.es = r.ss = seg;
  r.eip = 0x100;
  r.esi = 0x107;
  r.esp = 0xFFFE;
  r.eflags = 0x0002;
  m.set_registers(r);
  m.run_slice();
  const std::uint32_t before = m.registers().eax;
  for (auto _ : state) {
    if (m.run_slice() != machine::MachineState::running) state.SkipWithError("machine stopped");
  }
  state.counters["guest_instr/s"] = benchmark::Counter(
      static_cast<double>(m.registers().eax - before) * instructions_per_pass, benchmark::Counter::kIsRate);
}

void BM_BlocksPlain(benchmark::State& s) { run_blocks(s, false); }
void BM_BlocksRecording(benchmark::State& s) { run_blocks(s, true); }

BENCHMARK(BM_BlocksPlain);
BENCHMARK(BM_BlocksRecording);

}  // namespace

BENCHMARK_MAIN();
