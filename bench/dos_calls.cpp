// DOS calls per second: a guest loop of AH=30h through int 21h, the vector table, the ROM stub and
// the dispatcher, as every program's DOS calls go.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "machine/dos/dos.h"
#include "machine/pc.h"

namespace {

constexpr std::uint16_t code_segment = 0x1000;

void DosCallsPerSecond(benchmark::State& state) {
  machine::PcOptions options;
  options.drive_folder = std::filesystem::temp_directory_path();
  options.start_shell = false;
  auto pc = machine::boot_pc(options);
  machine::Machine& m = pc->machine();
  // mov ah,30h / int 21h / jmp back
  const std::uint8_t loop[] = {0xB4, 0x30, 0xCD, 0x21, 0xEB, 0xFA};
  m.memory().write_block({code_segment, 0x0100}, loop);
  m.code_changed(platform::FarAddress{code_segment, 0x0100}.linear(), sizeof loop);
  machine::Registers regs;
  regs.cs = regs.ds = regs.es = regs.ss = code_segment;
  regs.eip = 0x0100;
  regs.esp = 0xFFFE;
  regs.eflags = 0x0202;
  m.set_registers(regs);
  std::uint64_t calls = 0;
  m.set_trap_handler(machine::TrapId::dos, [&](machine::Registers& r) {
    ++calls;
    return pc->dos().call(r);
  });
  for (auto _ : state) m.run_slice();
  state.counters["dos_calls_per_second"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate);
}
BENCHMARK(DosCallsPerSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
