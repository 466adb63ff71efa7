// The timer: int 08h counts ticks at 0040:006C with the midnight rollover, hands each tick to
// int 1Ch, and int 1Ah reads and sets the count.
#include <gtest/gtest.h>

#include "bios_machine.h"
#include "machine/clock.h"

namespace bios_test {
namespace {

namespace bda = machine::bda;

constexpr std::uint16_t hook_count_offset = 0x02FC;

class Timer : public ::testing::Test, public BiosMachine {
 protected:
  std::uint32_t ticks() const {
    return bda16(bda::tick_count) | std::uint32_t{bda16(bda::tick_count + 2)} << 16;
  }
  void set_ticks(std::uint32_t value) {
    m.memory().write16(bda::segment, bda::tick_count, static_cast<std::uint16_t>(value));
    m.memory().write16(bda::segment, bda::tick_count + 2, static_cast<std::uint16_t>(value >> 16));
  }
  // Lets the guest spin with interrupts on until machine time passes `periods` timer periods.
  void run_for_periods(double periods) {
    run_code({0xFB});  // sti
    const auto until = static_cast<std::uint64_t>(periods * machine::Clock::timer_period_ns);
    run_until([&] { return m.clock().now_ns() >= until; }, 1'000'000);
  }
};

TEST_F(Timer, EachTickCountsAndReachesInt1C) {
  // A program's int 1Ch handler that counts the ticks it is given.
  run_code({
      0xFA,                                      // cli
      0x31, 0xC0,                                // xor ax, ax
      0x8E, 0xC0,                                // mov es, ax
      0x26, 0xC7, 0x06, 0x70, 0x00, 0x13, 0x01,  // mov word [es:0070h], hook
      0x26, 0x8C, 0x0E, 0x72, 0x00,              // mov [es:0072h], cs
      0xEB, 0x06,                                // jmp over the hook
      0x2E, 0xFF, 0x06, 0xFC, 0x02,              // hook (0113h): inc word [cs:02FCh]
      0xCF,                                      //   iret
  });
  run_for_periods(5.5);
  EXPECT_EQ(ticks(), 5u);
  EXPECT_EQ(guest16(hook_count_offset), 5);
  const Registers r = call_bios(0x1A, with_ax(0x0000));
  EXPECT_EQ((std::uint32_t{r.cx()} << 16) | r.dx(), ticks());
  EXPECT_EQ(r.al(), 0);
}

TEST_F(Timer, CountRollsOverAtMidnightAndReportsItOnce) {
  set_ticks(machine::bda::ticks_per_day - 1);
  run_for_periods(1.5);
  EXPECT_EQ(ticks(), 0u);
  EXPECT_EQ(bda8(bda::midnight_flag), 1);
  EXPECT_EQ(call_bios(0x1A, with_ax(0x0000)).al(), 1);
  EXPECT_EQ(bda8(bda::midnight_flag), 0);
  EXPECT_EQ(call_bios(0x1A, with_ax(0x0000)).al(), 0);
}

TEST_F(Timer, SetClockReplacesTheCount) {
  Registers in = with_ax(0x0100);
  in.set_cx(0x0012);
  in.set_dx(0x3456);
  call_bios(0x1A, in);
  EXPECT_EQ(ticks(), 0x00123456u);
}

}  // namespace
}  // namespace bios_test
