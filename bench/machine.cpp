// Guest instructions per second on a tight loop and a store-heavy loop, and host services per
// second (a guest loop calling a ROM service), in the slices of headless runs and in the longer
// slices of the interactive machine.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/machine.h"

namespace {

using platform::FarAddress;
using machine::Machine;
using machine::MachineOptions;
using machine::Registers;

constexpr std::uint16_t seg = 0x1000;

void start(Machine& m, std::vector<std::uint8_t> code) {
  m.memory().write_block({seg, 0x100}, code);
  m.code_changed(FarAddress{seg, 0x100}.linear(), static_cast<std::uint32_t>(code.size()));
  Registers r;
  r.cs = r.es = r.ss = seg;
  r.ds = 0x3000;  // stores go to a page without code, or every store retranslates the loop
  r.eip = 0x100;
  r.esp = 0xFFFE;
  r.eflags = 0x0002;  // interrupts off: nothing but the loop runs
  m.set_registers(r);
}

// Each loop counts its passes in EAX; `instructions_per_pass` is what one pass executes.
void run_loop(benchmark::State& state, std::vector<std::uint8_t> code, double instructions_per_pass,
              bool deterministic) {
  MachineOptions options;
  options.deterministic = deterministic;
  options.slice_instructions = deterministic ? 20000 : MachineOptions::interactive_slice_instructions;
  Machine m(options);
  start(m, std::move(code));
  m.run_slice();  // translate once
  const std::uint32_t passes_before = m.registers().eax;
  for (auto _ : state) {
    if (m.run_slice() != machine::MachineState::running) state.SkipWithError("machine stopped");
  }
  const double passes = static_cast<double>(m.registers().eax - passes_before);
  state.counters["guest_instr/s"] =
      benchmark::Counter(passes * instructions_per_pass, benchmark::Counter::kIsRate);
}

// l: inc eax; loop l; jmp l  (two instructions a pass; the jmp once in 65536 passes)
const std::vector<std::uint8_t> tight_loop = {0x66, 0x40, 0xE2, 0xFC, 0xEB, 0xFA};
// l: mov [bx],ax; inc bx; and bx,0FFFh; inc eax; jmp l
const std::vector<std::uint8_t> store_loop = {0x89, 0x07, 0x43, 0x81, 0xE3, 0xFF,
                                              0x0F, 0x66, 0x40, 0xEB, 0xF5};

void BM_TightLoop(benchmark::State& s) { run_loop(s, tight_loop, 2, true); }
void BM_TightLoopInteractive(benchmark::State& s) { run_loop(s, tight_loop, 2, false); }
void BM_StoreLoop(benchmark::State& s) { run_loop(s, store_loop, 5, true); }
void BM_StoreLoopInteractive(benchmark::State& s) { run_loop(s, store_loop, 5, false); }

void BM_HostServiceCalls(benchmark::State& state) {
  Machine m;
  std::uint64_t calls = 0;
  constexpr auto service = static_cast<machine::TrapId>(0x70);
  m.set_trap_handler(service, [&](Registers&) {
    ++calls;
    return machine::TrapResult::done;
  });
  m.set_vector(0x60, m.trap_stub(service));
  start(m, {0xCD, 0x60, 0xEB, 0xFC});  // int 60h; jmp back
  for (auto _ : state) m.run_slice();
  state.counters["services/s"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_TightLoop);
BENCHMARK(BM_TightLoopInteractive);
BENCHMARK(BM_StoreLoop);
BENCHMARK(BM_StoreLoopInteractive);
BENCHMARK(BM_HostServiceCalls);

}  // namespace

BENCHMARK_MAIN();
