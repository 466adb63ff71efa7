// What install_bios leaves for DOS and programs: the data area, the vectors, int 11h, 12h, 15h.
#include <gtest/gtest.h>

#include "bios_machine.h"
#include "machine/rom_traps.h"

namespace bios_test {
namespace {

namespace bda = machine::bda;

class Bios : public ::testing::Test, public BiosMachine {};

TEST_F(Bios, DataAreaDescribesTheMachineAfterInstall) {
  EXPECT_EQ(bda16(bda::memory_kib), 640);
  EXPECT_EQ(bda8(bda::video_mode), 3);
  EXPECT_EQ(bda16(bda::video_columns), 80);
  EXPECT_EQ(bda8(bda::video_rows_minus_1), 24);
  EXPECT_EQ(bda16(bda::video_page_bytes), 0x1000);
  EXPECT_EQ(bda16(bda::crt_port), 0x3D4);
  EXPECT_EQ(bda16(bda::cursor_shape), 0x0607);
  EXPECT_EQ(bda16(bda::key_buffer_start_ptr), 0x001E);
  EXPECT_EQ(bda16(bda::key_buffer_end_ptr), 0x003E);
  EXPECT_EQ(bda16(bda::key_buffer_head), 0x001E);
  EXPECT_EQ(bda16(bda::key_buffer_tail), 0x001E);
  EXPECT_TRUE(machine::bios_keyboard_buffer_empty(m.memory()));
  EXPECT_EQ(m.memory().read16(0xB800, 0), 0x0720);  // a blank screen
}

TEST_F(Bios, EquipmentAndMemorySize) {
  EXPECT_EQ(call_bios(0x11, entry()).ax(), 0x0022);  // x87, 80x25 colour
  EXPECT_EQ(call_bios(0x12, entry()).ax(), 640);
}

TEST_F(Bios, EveryVectorLeadsSomewhereThatReturns) {
  for (int n = 0; n < 256; ++n) EXPECT_EQ(m.vector(static_cast<std::uint8_t>(n)).segment, 0xF000) << n;
  const Registers r = call_bios(0x60, with_ax(0x1234));  // nobody serves int 60h
  EXPECT_EQ(r.ax(), 0x1234);
}

TEST_F(Bios, Int15PassesKeyboardCodesAndRefusesTheRest) {
  struct Case {
    std::uint16_t ax_in;
    std::uint16_t ax_out;
    bool carry;
  };
  const Case cases[] = {
      {0x4F1E, 0x4F1E, true},  // keyboard intercept: the code goes on unchanged
      {0xC000, 0x8600, true},  // not supported
      {0x8800, 0x8600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ax_in);
    const Registers r = call_bios(0x15, with_ax(c.ax_in));
    EXPECT_EQ(r.ax(), c.ax_out);
    EXPECT_EQ(r.carry(), c.carry);
  }
}

}  // namespace
}  // namespace bios_test
