// Guests that wreck the machine from inside: the host stays in control. Each runs as a program
// from the command prompt, slice by slice; whatever the guest does, every slice comes back (or the
// CPU engine gives up, with a message) and the screen can still be read. The headless run's wall
// limit and the interactive front end rely on that: run_slice always returns, so a stop request
// or Ctrl+] is seen between slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "../support/key_runs.h"
#include "../support/pc_test.h"
#include "frontend/screen_text.h"
#include "machine/machine.h"

namespace {

using machine::MachineState;

struct FaultCase {
  const char* name;
  std::vector<std::uint8_t> program;  // a .COM image
  std::set<MachineState> states;      // what the machine may be in once the program ran a while
};

// Machine time bounds the runs, a slice being about a millisecond of it: the prompt reads the
// command and starts the program well within the first bound; then the program runs a few slices
// (a few, since code never run before, as in empty memory, costs the CPU engine a translation
// every few instructions).
constexpr int slices_to_start = 3000;
constexpr int slices_in_program = 5;

constexpr MachineState running = MachineState::running;
constexpr MachineState cpu_fault = MachineState::cpu_fault;

const FaultCase fault_cases[] = {
    // xor ax,ax; mov es,ax; xor di,di; mov cx,200h; dec ax; cld; rep stosw; sti; jmp $
    // Every vector FFFF:FFFF: the next timer tick enters whatever lies at the top of memory.
    {"vectors all FFFF:FFFF",
     {0x31, 0xC0, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x00, 0x02, 0x48, 0xFC, 0xF3, 0xAB, 0xFB, 0xEB, 0xFE},
     {running, cpu_fault}},
    // The same without dec ax: every vector 0000:0000, so interrupts run the vector table itself.
    {"vectors all 0000:0000",
     {0x31, 0xC0, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x00, 0x02, 0xFC, 0xF3, 0xAB, 0xFB, 0xEB, 0xFE},
     {running, cpu_fault}},
    // jmp D000:0000: into memory nothing was loaded to.
    {"jump to empty memory", {0xEA, 0x00, 0x00, 0x00, 0xD0}, {running, cpu_fault}},
    // jmp FFFF:0010: above 1 MiB, running off the end of the machine's memory.
    {"jump past 1 MiB", {0xEA, 0x10, 0x00, 0xFF, 0xFF}, {running, cpu_fault}},
    // cli; jmp $: never waits, never lets the timer in.
    {"loop with interrupts off", {0xFA, 0xEB, 0xFE}, {running}},
    // cli; hlt; jmp back to the hlt: waits for an interrupt that cannot come.
    {"halt with interrupts off", {0xFA, 0xF4, 0xEB, 0xFD}, {running}},
    // ud2: an invalid opcode, whose int 06h comes back to it again and again.
    {"invalid opcode", {0x0F, 0x0B}, {running, cpu_fault}},
    // mov sp,0110h; push ax; jmp back: the stack runs down over the loop itself and on through
    // the segment, so the code the CPU runs keeps changing under it.
    {"stack over its own code", {0xBC, 0x10, 0x01, 0x50, 0xEB, 0xFD}, {running, cpu_fault}},
    // mov ebx,80000000h; mov ax,[ebx]: a read 2 GiB above the segment, where the machine has no
    // memory at all.
    {"read far beyond memory",
     {0x66, 0xBB, 0x00, 0x00, 0x00, 0x80, 0x67, 0x8B, 0x03, 0xEB, 0xFE},
     {running, cpu_fault}},
};

class GuestFaults : public test_support::PcTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(GuestFaults, TheHostStaysInControl) {
  const FaultCase& c = GetParam();
  drive_.write("FAULT.COM", c.program);
  drive_.write("KEEP.TXT", "the user's work\r\n");
  boot();
  const std::uint16_t prompt_psp = dos().current_psp();
  // The program has started once DOS names a process of its own as the current one.
  ASSERT_TRUE(test_support::run_slices(machine(), "FAULT{Enter}", slices_to_start, [&](bool) {
    return dos().current_psp() != prompt_psp;
  })) << frontend::screen_dump(memory());
  for (int i = 0; i < slices_in_program && machine().state() == running; ++i) machine().run_slice();

  EXPECT_TRUE(c.states.contains(machine().state())) << "state " << static_cast<int>(machine().state());
  if (machine().state() == cpu_fault) {
    EXPECT_FALSE(machine().last_error().empty());
  }
  EXPECT_EQ(drive_.read("KEEP.TXT"), "the user's work\r\n");
  // The screen is still the machine's text page, 25 lines of it.
  const std::string screen = frontend::screen_dump(memory());
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25);
  EXPECT_TRUE(test_support::contains(screen, "C:\\>FAULT")) << screen;
  // The program never ended: the machine is still inside it.
  EXPECT_NE(dos().current_psp(), prompt_psp);
}

INSTANTIATE_TEST_SUITE_P(Guests, GuestFaults, ::testing::ValuesIn(fault_cases),
                         [](const ::testing::TestParamInfo<FaultCase>& test) {
                           std::string name;
                           for (const char ch : std::string(test.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

}  // namespace
