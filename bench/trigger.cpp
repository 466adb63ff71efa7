// DOS calls per second from a guest loop (function 30h through int 21h) on a machine where
// MEMSNAT is resident with a trigger on int 21h whose conditions the calls do not meet, beside
// the same loop on a machine without it, in one run. With the trigger every call passes through
// the trigger handler's capture, test and chain, in guest code, without a host trap; the goal is
// at least 0.9 of the calls per second without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "machine/dos/dos.h"
#include "machine/guest_images.h"
#include "machine/pc.h"
#include "resident/image_layout.h"
#include "resident/resident_records.h"

namespace {

using platform::FarAddress;

constexpr std::uint16_t tool_segment = 0x1000;  // where the resident copy lies, as DOS would load it
constexpr std::uint16_t loop_segment = 0x2000;
constexpr std::uint16_t data_segment = 0x3000;

struct LoopMachine {
  explicit LoopMachine(bool with_trigger) {
    machine::PcOptions options;
    options.drive_folder = std::filesystem::temp_directory_path();
    options.start_shell = false;
    pc = machine::boot_pc(options);
    machine::Machine& m = pc->machine();
    if (with_trigger) make_resident(m);
    // mov ax,3000h / int 21h / jmp back
    const std::uint8_t loop[] = {0xB8, 0x00, 0x30, 0xCD, 0x21, 0xEB, 0xF9};
    m.memory().write_block({loop_segment, 0x0100}, loop);
    m.code_changed(FarAddress{loop_segment, 0x0100}.linear(), sizeof loop);
    machine::Registers regs;
    regs.cs = regs.ss = loop_segment;
    regs.ds = regs.es = data_segment;
    regs.eip = 0x0100;
    regs.esp = 0xFFFE;
    regs.eflags = 0x0202;
    m.set_registers(regs);
    m.set_trap_handler(machine::TrapId::dos, [this](machine::Registers& r) {
      ++calls;
      return pc->dos().call(r);
    });
  }

  // The copy as the installer form leaves it after AX=FFFF, INT=21, Load...: the image in its
  // block, its records filled in, int 21h pointing at its trigger handler.
  void make_resident(machine::Machine& m) {
    const auto image = machine::find_guest_image("MEMSNAT");
    if (!image) throw std::runtime_error("MEMSNAT is not among the guest images");
    m.memory().write_block({tool_segment, 0x0100}, *image);
    m.code_changed(FarAddress{tool_segment, 0x0100}.linear(), static_cast<std::uint32_t>(image->size()));
    resident::ResidentImage copy(m.memory(), tool_segment);
    copy.trigger_table().set_condition(resident::Register::ax, {1, 0xFFFF});
    copy.trigger_table().set_interrupt_number(0x21);
    copy.trigger_table().set_trigger_given(1);
    resident::ResidentState state = copy.resident_state();
    state.set_indos_flag(pc->dos().indos_flag_address());
    state.set_previous_keyboard_vector(m.vector(0x09));
    state.set_previous_trigger_vector(m.vector(0x21));
    state.set_trigger_hooked(1);
    m.memory().write16(tool_segment, resident::image::psp_segment, tool_segment);  // its own PSP
    m.set_vector(0x09, copy.hotkey_handler());
    m.set_vector(0x21, copy.trigger_handler());
  }

  // Runs one slice; the wall time it took.
  double slice_seconds() {
    const auto start = std::chrono::steady_clock::now();
    pc->machine().run_slice();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::unique_ptr<machine::Pc> pc;
  std::uint64_t calls = 0;
};

void BM_Int21CallsWithNonMatchingTrigger(benchmark::State& state) {
  LoopMachine plain(false);
  LoopMachine resident(true);
  // Translate both loops once before measuring.
  plain.slice_seconds();
  resident.slice_seconds();
  plain.calls = resident.calls = 0;
  double plain_seconds = 0;
  double resident_seconds = 0;
  for (auto _ : state) {
    plain_seconds += plain.slice_seconds();
    resident_seconds += resident.slice_seconds();
  }
  const double without = static_cast<double>(plain.calls) / plain_seconds;
  const double with = static_cast<double>(resident.calls) / resident_seconds;
  state.counters["without_tool_calls/s"] = without;
  state.counters["with_trigger_calls/s"] = with;
  state.counters["ratio"] = with / without;
}

BENCHMARK(BM_Int21CallsWithNonMatchingTrigger)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
