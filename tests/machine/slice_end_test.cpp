// Where a counted slice leaves the guest: CS:IP exactly at the next instruction, whatever lies in
// memory around it, and idle only when the guest really halted.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "guest_code.h"
#include "machine/machine.h"

using machine::Machine;
using machine::MachineState;
using namespace machine_test;

namespace {

constexpr std::uint16_t rounds_at = 0x1100;  // a page away from the code
constexpr std::uint16_t failed_at = 0x1104;

struct LoopCase {
  const char* name;
  std::uint16_t segment;
  std::uint16_t loop;        // the loop's offset
  bool halts_below_loop;     // HLT bytes where IP would land if taken for a linear address
};

// CS*16 + IP below 10000h puts the loop's linear address inside its own segment; IP at or above
// CS*16 lets a wrong repair of IP land on another offset of the same segment.
const LoopCase loop_cases[] = {
    {"linear address is an offset full of HLT", 0x0218, 0x0200, true},
    {"IP at or above CS*16", 0x0218, 0x3000, false},
    {"ordinary segment", 0x1234, 0x0100, false},
};

class CountedStop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(CountedStop, TheLoopGoesOnWhereItStopped) {
  const LoopCase& c = GetParam();
  Machine m;
  if (c.halts_below_loop) {
    // CS:(CS*16 + 01F0h .. 0230h) full of HLT, then a stub that reports the detour.
    const std::uint16_t base = static_cast<std::uint16_t>(c.segment * 16);
    for (std::uint16_t at = base + 0x1F0; at < base + 0x230; ++at) place(m, c.segment, at, {0xF4});
    // mov word [1104h],1; jmp $
    place(m, c.segment, base + 0x230, {0xC7, 0x06, 0x04, 0x11, 0x01, 0x00, 0xEB, 0xFE});
  }
  // l: inc dword [1100h]; nop; jmp l        three instructions, so slices end on each
  place(m, c.segment, c.loop, {0x66, 0xFF, 0x06, 0x00, 0x11, 0x90, 0xEB, 0xF8});
  start_at(m, c.segment, c.loop);
  constexpr int slices = 60;
  for (int i = 0; i < slices; ++i) {
    ASSERT_EQ(m.run_slice(), MachineState::running) << m.last_error();
    const machine::Registers r = m.registers();
    ASSERT_TRUE(r.cs == c.segment && r.ip() >= c.loop && r.ip() < c.loop + 8)
        << "slice " << i << " left CS:IP at " << std::hex << r.cs << ":" << r.ip();
    ASSERT_FALSE(m.idle()) << "slice " << i;
  }
  EXPECT_EQ(m.memory().read16(c.segment, failed_at), 0);
  // Timer ticks reach an empty handler; nearly every instruction went to the loop.
  const std::uint32_t rounds = m.memory().read16(c.segment, rounds_at) |
                               std::uint32_t{m.memory().read16(c.segment, rounds_at + 2)} << 16;
  EXPECT_GE(rounds, std::uint64_t{slices} * m.options().slice_instructions / 3 * 99 / 100);
}

INSTANTIATE_TEST_SUITE_P(Loops, CountedStop, ::testing::ValuesIn(loop_cases),
                         [](const ::testing::TestParamInfo<LoopCase>& test) {
                           std::string name;
                           for (const char ch : std::string(test.param.name))
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// An instruction ending in byte F4h is not HLT: a busy loop with one never idles.
TEST(SliceEnd, AnF4ByteBeforeIpIsNoHalt) {
  Machine m;
  constexpr std::uint16_t segment = 0x1000;
  // l: mov al,0F4h; inc dword [1100h]; jmp l
  place(m, segment, 0x100, {0xB0, 0xF4, 0x66, 0xFF, 0x06, 0x00, 0x11, 0xEB, 0xF7});
  start_at(m, segment, 0x100);
  constexpr int slices = 150;
  int idle_slices = 0;
  for (int i = 0; i < slices; ++i) {
    ASSERT_EQ(m.run_slice(), MachineState::running) << m.last_error();
    if (m.idle()) ++idle_slices;
  }
  EXPECT_EQ(idle_slices, 0);
  const std::uint32_t rounds = m.memory().read16(segment, rounds_at) |
                               std::uint32_t{m.memory().read16(segment, rounds_at + 2)} << 16;
  EXPECT_GE(rounds, std::uint64_t{slices} * m.options().slice_instructions / 3 * 99 / 100);
}

}  // namespace
