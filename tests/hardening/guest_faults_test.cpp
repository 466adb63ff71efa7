// Guests that wreck the machine from inside: the host stays in control. Each runs as a program
// from the command prompt under the headless run with a wall-time limit; whatever the guest does,
// the run comes back (by the limit, or because the CPU engine gave up, with a message) and the
// screen can still be read. The interactive front end relies on the same thing: run_slice always
// returns, so Ctrl+] is seen between slices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "../dos/pc_fixture.h"
#include "frontend/headless.h"

namespace {

using frontend::HeadlessOutcome;

struct FaultCase {
  const char* name;
  std::vector<std::uint8_t> program;  // a .COM image
  std::set<HeadlessOutcome> outcomes;  // what the run may end with
};

// Long enough that the prompt has read the command and the program runs for a while.
constexpr std::chrono::milliseconds wall_limit{500};

const FaultCase fault_cases[] = {
    // xor ax,ax; mov es,ax; xor di,di; mov cx,200h; dec ax; cld; rep stosw; sti; jmp $
    // Every vector FFFF:FFFF: the next timer tick enters whatever lies at the top of memory.
    {"vectors all FFFF:FFFF",
     {0x31, 0xC0, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x00, 0x02, 0x48, 0xFC, 0xF3, 0xAB, 0xFB, 0xEB, 0xFE},
     {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
    // The same without dec ax: every vector 0000:0000, so interrupts run the vector table itself.
    {"vectors all 0000:0000",
     {0x31, 0xC0, 0x8E, 0xC0, 0x31, 0xFF, 0xB9, 0x00, 0x02, 0xFC, 0xF3, 0xAB, 0xFB, 0xEB, 0xFE},
     {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
    // jmp D000:0000: into memory nothing was loaded to.
    {"jump to empty memory", {0xEA, 0x00, 0x00, 0x00, 0xD0}, {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
    // jmp FFFF:0010: above 1 MiB, running off the end of the machine's memory.
    {"jump past 1 MiB", {0xEA, 0x10, 0x00, 0xFF, 0xFF}, {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
    // cli; jmp $: never waits, never lets the timer in.
    {"loop with interrupts off", {0xFA, 0xEB, 0xFE}, {HeadlessOutcome::timed_out}},
    // cli; hlt; jmp back to the hlt: waits for an interrupt that cannot come.
    {"halt with interrupts off", {0xFA, 0xF4, 0xEB, 0xFD}, {HeadlessOutcome::timed_out}},
    // ud2: an invalid opcode, whose int 06h comes back to it again and again.
    {"invalid opcode", {0x0F, 0x0B}, {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
    // mov sp,0110h; push ax; jmp back: the stack runs down over the loop itself and on through
    // the segment, so the code the CPU runs keeps changing under it.
    {"stack over its own code", {0xBC, 0x10, 0x01, 0x50, 0xEB, 0xFD},
     {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
    // mov ebx,80000000h; mov ax,[ebx]: a read 2 GiB above the segment, where the machine has no
    // memory at all.
    {"read far beyond memory", {0x66, 0xBB, 0x00, 0x00, 0x00, 0x80, 0x67, 0x8B, 0x03, 0xEB, 0xFE},
     {HeadlessOutcome::timed_out, HeadlessOutcome::cpu_fault}},
};

class GuestFaults : public dos_test::PcTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(GuestFaults, TheHostStaysInControl) {
  const FaultCase& c = GetParam();
  drive_.write("FAULT.COM", c.program);
  drive_.write("KEEP.TXT", "the user's work\r\n");
  boot();
  const std::uint16_t prompt_psp = dos().current_psp();
  frontend::HeadlessRun run(machine());
  const frontend::HeadlessResult result = run.run("FAULT{Enter}", wall_limit);
  EXPECT_TRUE(c.outcomes.contains(result.outcome)) << "outcome " << static_cast<int>(result.outcome);
  EXPECT_EQ(drive_.read("KEEP.TXT"), "the user's work\r\n");
  if (result.outcome == HeadlessOutcome::cpu_fault) {
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(machine().state(), machine::MachineState::cpu_fault);
  }
  // The screen is still the machine's text page, 25 lines of it.
  EXPECT_EQ(result.screen, frontend::screen_dump(memory()));
  EXPECT_EQ(std::count(result.screen.begin(), result.screen.end(), '\n'), 25);
  EXPECT_TRUE(dos_test::contains(result.screen, "C:\\>FAULT")) << result.screen;
  // The program was started and never ended: the run was stopped inside it.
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
