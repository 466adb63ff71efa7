// int 21h functions whose answer is in the registers: memory, vectors, version, errors.
#include <gtest/gtest.h>

#include "machine/dos/psp.h"
#include "../support/pc_test.h"

namespace dos_test {

using namespace test_support;
namespace {

using machine::Registers;
using machine::dos::DosError;

// Calls int 21h functions directly and checks the registers that come back, with carry marking
// failure and AX then holding the error code. A request is built from AX, whose high byte is the
// function number, plus BX and ES where needed, and dos_call returns the registers as DOS left
// them. Several tests also compare the answer with the arena or the vector table, so both views
// must agree.
Registers with(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t es = 0) {
  Registers r;
  r.set_ax(ax);
  r.set_bx(bx);
  r.es = es;
  return r;
}

class Functions : public PcTest {
 protected:
  void SetUp() override {
    boot();
    // An empty key script lets the machine settle at the prompt, so the shell is the current
    // process for the calls that follow.
    type("");
  }
};

TEST_F(Functions, MemoryCallsReportDosErrors) {
  const std::uint16_t largest = dos().arena().largest_free();
  // FFFFh paragraphs can never be granted, so this is the usual way to ask for the largest free
  // block, returned in BX along with error 8.
  const Registers query = dos_call(with(0x4800, 0xFFFF));
  EXPECT_TRUE(query.carry());
  EXPECT_EQ(query.ax(), 8);
  EXPECT_EQ(query.bx(), largest);

  const Registers block = dos_call(with(0x4800, 0x0100));
  ASSERT_FALSE(block.carry());
  const std::uint16_t segment = block.ax();
  // A block's header is the paragraph just before it.
  EXPECT_EQ(dos().arena().read(static_cast<std::uint16_t>(segment - 1)).owner, dos().current_psp());

  const Registers grow = dos_call(with(0x4A00, 0xFFFF, segment));
  EXPECT_TRUE(grow.carry());
  EXPECT_EQ(grow.ax(), 8);
  // Allocating split off 100h paragraphs and spent one more on a new header. Growing over that
  // header regains it: 100h + 1 + (largest - 101h) = largest.
  EXPECT_EQ(grow.bx(), largest - 0x0100 + 0x0100) << "all of the free memory behind, its own included";

  EXPECT_FALSE(dos_call(with(0x4A00, 0x0080, segment)).carry());
  const Registers bad = dos_call(with(0x4900, 0, static_cast<std::uint16_t>(segment + 1)));
  EXPECT_TRUE(bad.carry());
  EXPECT_EQ(bad.ax(), 9);
  EXPECT_FALSE(dos_call(with(0x4900, 0, segment)).carry());
  // This holds only if the pieces left by the shrink and the release are joined again.
  EXPECT_EQ(dos().arena().largest_free(), largest);

  // Zeroing the first header's signature breaks the chain, so it comes last: the arena is unusable
  // afterwards.
  memory().write8(static_cast<std::uint16_t>(dos().arena().first_mcb()), 0, 0);
  const Registers trashed = dos_call(with(0x4800, 1));
  EXPECT_TRUE(trashed.carry());
  EXPECT_EQ(trashed.ax(), 7);
}

TEST_F(Functions, VectorsAreSetAndReadThroughTheTable) {
  Registers set = with(0x2560);
  set.ds = 0x1234;
  set.set_dx(0x5678);
  dos_call(set);
  EXPECT_EQ(machine().vector(0x60), (platform::FarAddress{0x1234, 0x5678}));
  const Registers get = dos_call(with(0x3560));
  EXPECT_EQ(get.es, 0x1234);
  EXPECT_EQ(get.bx(), 0x5678);
}

TEST_F(Functions, UnknownFunctionAndExtendedError) {
  const Registers unknown = dos_call(with(0xEE00));
  EXPECT_TRUE(unknown.carry());
  EXPECT_EQ(unknown.ax(), 1);
  const Registers error = dos_call(with(0x5900));
  EXPECT_EQ(error.ax(), 1);

  dos_call(with(0x4900, 0, 0x0001));  // not a block
  // The newer failure, error 9, has replaced error 1.
  EXPECT_EQ(dos_call(with(0x5900)).ax(), 9);
}

TEST_F(Functions, SystemQueries) {
  struct Case {
    const char* label;
    std::uint16_t ax;
    std::uint16_t dx;
    std::uint16_t expected_ax;
    std::uint16_t expected_dx;
  };
  // Version 3.30 has major 3 in AL and minor 30, 1Eh, in AH. Drives count from A: as 1, so C: is
  // 3.
  const Case cases[] = {
      {"version 3.30", 0x3000, 0, 0x1E03, 0},
      {"switch character", 0x3700, 0, 0x3700 & 0xFF00, '/'},
      {"break checking off", 0x3300, 0, 0x3300, 0},
      {"boot drive C:", 0x3305, 0, 0x3305, 3},
  };
  for (const Case& c : cases) {
    Registers r = with(c.ax);
    r.set_dx(c.dx);
    const Registers out = dos_call(r);
    EXPECT_EQ(out.ax(), c.expected_ax) << c.label;
    EXPECT_EQ(out.dl(), c.expected_dx) << c.label;
  }
  EXPECT_EQ(dos_call(with(0x3000)).bh(), 0xFF) << "the OEM number MS-DOS reports";
  const Registers date = dos_call(with(0x2A00));
  // Clock values differ from run to run, so only their ranges are checked.
  EXPECT_GE(date.cx(), 2024);
  EXPECT_GE(date.dh(), 1);
  EXPECT_LE(date.dh(), 12);
  const Registers time = dos_call(with(0x2C00));
  EXPECT_LT(time.ch(), 24);
  EXPECT_LT(time.cl(), 60);
}

TEST_F(Functions, CurrentPspCalls) {
  const std::uint16_t shell = dos().current_psp();
  EXPECT_EQ(dos_call(with(0x6200)).bx(), shell);
  EXPECT_EQ(dos_call(with(0x5100)).bx(), shell);
  dos_call(with(0x5000, 0x4000));
  EXPECT_EQ(dos().current_psp(), 0x4000);
  // The shell is made current again, as 4000h is no real process.
  dos_call(with(0x5000, shell));
}

}  // namespace
}  // namespace dos_test
