// Interrupts wait one instruction after STI, MOV SS and POP SS.
//
// A busy guest that keeps setting IF with STI: a timer interrupt must wait for the instruction
// after it, and return to the guest's address, whatever segment it runs in.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../machine/guest_code.h"
#include "machine/bios/bios.h"
#include "machine/clock.h"
#include "machine/machine.h"

namespace {

constexpr int slices = 200;  // about four timer ticks
constexpr std::uint16_t count_at = 0x1200;  // a page away from the code

class StiLoop : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(StiLoop, TimerInterruptsReturnIntoTheLoop) {
  const std::uint16_t segment = GetParam();
  machine::Machine m;
  machine::install_bios(m);
  // l: sti; sti; sti; inc word [1200h]; jnz l; inc word [1202h]; jmp l
  machine_test::place(m, segment, 0x100,
                      {0xFB, 0xFB, 0xFB, 0xFF, 0x06, 0x00, 0x12, 0x75, 0xF7, 0xFF, 0x06, 0x02, 0x12, 0xEB, 0xF1});
  machine_test::place(m, segment, count_at, {0, 0, 0, 0});
  machine_test::start_at(m, segment, 0x100);
  for (int i = 0; i < slices; ++i) {
    ASSERT_EQ(m.run_slice(), machine::MachineState::running) << m.last_error();
    const machine::Registers r = m.registers();
    const bool in_loop = r.cs == segment && r.ip() >= 0x100 && r.ip() <= 0x10D;
    const bool in_bios = r.cs == 0xF000;  // the timer's handler, entered at a slice's start
    ASSERT_TRUE(in_loop || in_bios) << "slice " << i << " ended at " << std::hex << r.cs << ":" << r.ip();
  }
  // Every tick was taken and came back to the loop; the few instructions of the timer's handler
  // aside, all went to the loop at five a round.
  EXPECT_EQ(m.memory().read16(0x40, 0x6C), m.clock().now_ns() / machine::Clock::timer_period_ns);
  const std::uint32_t rounds = m.memory().read16(segment, count_at) | std::uint32_t{m.memory().read16(segment, count_at + 2)} << 16;
  const std::uint64_t instructions = std::uint64_t{slices} * m.options().slice_instructions;
  EXPECT_GE(rounds, instructions / 5 - instructions / 1000);
  EXPECT_LE(rounds, instructions / 5);
}

INSTANTIATE_TEST_SUITE_P(Segments, StiLoop, ::testing::Values(0x1000, 0x0218, 0x1234, 0x9FF0));

// A guest that switches between two stacks with MOV SS from memory, in the forms with a
// displacement and a segment prefix, then MOV SP. An interrupt taken between the two would push
// its frame at the new SS with the old SP, into memory nothing else writes.
TEST(MovSsShadow, NoInterruptBetweenMovSsAndMovSp) {
  constexpr std::uint16_t code = 0x2000, segment_a = 0x3000, segment_b = 0x4000;
  constexpr std::uint16_t sp_a = 0x0400, sp_b = 0x0800, area = 0x100;
  machine::Machine m;
  machine::install_bios(m);
  // The stacks' segments and offsets at 1000h: segA, spA, segB, spB.
  machine_test::place(m, code, 0x1000, {0x00, 0x30, 0x00, 0x04, 0x00, 0x40, 0x00, 0x08});
  // Slices end only at blocks that were jumped to: the short jumps give each stack its turn.
  machine_test::place(m, code, 0x100,
                      {0xBB, 0x00, 0x10,              //    mov bx,1000h
                       0x8E, 0x16, 0x04, 0x10,        // l: mov ss,[1004h]         segB
                       0x8B, 0x26, 0x06, 0x10,        //    mov sp,[1006h]
                       0xEB, 0x01, 0x90,              //    jmp $+3; nop
                       0x2E, 0x8E, 0x16, 0x00, 0x10,  //    mov ss,cs:[1000h]      segA
                       0x8B, 0x26, 0x02, 0x10,        //    mov sp,[1002h]
                       0x8E, 0x57, 0x04,              //    mov ss,[bx+4]          segB
                       0x8B, 0x26, 0x06, 0x10,        //    mov sp,[1006h]
                       0xEB, 0x01, 0x90,              //    jmp $+3; nop
                       0x36, 0x8E, 0x97, 0x00, 0x00,  //    mov ss,ss:[bx+0000h]   segA (SS is segB)
                       0x8B, 0x26, 0x02, 0x10,        //    mov sp,[1002h]
                       0xEB, 0xD7});                  //    jmp l
  // segB:1000h is segA's segment for the SS-prefixed form.
  machine_test::place(m, segment_b, 0x1000, {0x00, 0x30});
  machine_test::start_at(m, code, 0x100);
  constexpr int loop_slices = 1500;  // about 27 timer ticks
  for (int i = 0; i < loop_slices; ++i) ASSERT_EQ(m.run_slice(), machine::MachineState::running) << m.last_error();
  ASSERT_GE(m.memory().read16(0x40, 0x6C), 20) << "the timer ran";
  const auto written = [&](std::uint16_t segment, std::uint16_t top) {
    int bytes = 0;
    for (std::uint16_t at = top - area; at < top; ++at) bytes += m.memory().read8(segment, at) != 0;
    return bytes;
  };
  // Frames land only below a stack's own SP.
  EXPECT_GT(written(segment_a, sp_a) + written(segment_b, sp_b), 0);
  EXPECT_EQ(written(segment_a, sp_b), 0) << "segA with segB's SP";
  EXPECT_EQ(written(segment_b, sp_a), 0) << "segB with segA's SP";
}

}  // namespace
