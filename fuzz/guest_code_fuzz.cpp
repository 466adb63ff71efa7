// Random code on the CPU: the input is a .COM program, started from the prompt and run for a
// bounded number of slices (and at most half a second of wall time) with the timer ticking.
// Whatever it does to the machine (vectors, the ROM, DOS's memory, self-modifying code, faults),
// every slice comes back to the host, the CPU engine keeps running, and no host file outside the
// drive folder changes.
//
// Input: the program's bytes, loaded at PSP:0100h.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "fuzz_machine.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "machine/shell/shell.h"

namespace {

// What the prompt takes to read the line and start the program, then about two timer ticks of
// the program's own: enough for its interrupts to come in, little enough for many runs a second
// (code that rewrites itself costs the engine a translation per store).
// Slices a tenth of the usual length: the wall-time cap is looked at between slices, and one
// usual slice of such code can take a second and more.
constexpr std::uint32_t slice_instructions = 2000;
constexpr int start_slices = 500;
constexpr int run_slices = 1200;
constexpr std::chrono::milliseconds wall_cap{500};

fuzz::ScratchDrive& scratch() {
  static fuzz::ScratchDrive made("guest");
  return made;
}

void run_program(std::string_view program) {
  fuzz::ScratchDrive& drive = scratch();
  drive.reset();
  fuzz::write_host_file(drive.drive() / "RANDOM.COM", program);
  const auto pc = machine::boot_pc({.drive_folder = drive.drive(), .machine = {.slice_instructions = slice_instructions}});
  machine::Machine& m = pc->machine();
  const std::uint16_t prompt = pc->shell().psp();

  // Typed, run, and done early once the prompt waits for the next line, or once the wall-time
  // cap is spent: code that rewrites itself costs the engine a translation per store (about
  // 150 ms a slice under the sanitizers), and one such input must not eat a bounded run.
  const auto cap = std::chrono::steady_clock::now() + wall_cap;
  fuzz::run_slices(m, "RANDOM{Enter}", start_slices + run_slices, [&](bool typed) {
    return (typed && pc->dos().current_psp() == prompt && m.idle()) || std::chrono::steady_clock::now() > cap;
  });
  if (m.state() == machine::MachineState::cpu_fault) std::fprintf(stderr, "fuzz: %s\n", m.last_error().c_str());
  fuzz::require(m.state() != machine::MachineState::cpu_fault, "the CPU engine keeps running");
  fuzz::require(drive.outside_untouched(), "no host file outside the drive folder changes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0xFE00) return -1;
  run_program({reinterpret_cast<const char*>(data), size});
  return 0;
}
