// DEMO.COM: its key loop runs through the BIOS, and every key it reads brings one DOS call with
// the fixed registers its screen shows, the call a trigger is set to catch.
#include <gtest/gtest.h>

#include <cstdio>

#include "../support/pc_test.h"

namespace dos_test {

using namespace test_support;
namespace {

class Demo : public PcTest {
 protected:
  void SetUp() override {
    boot();
    // Every int 21h the guest makes, as the service sees it, then on to DOS.
    machine().set_trap_handler(machine::TrapId::dos, [this](machine::Registers& regs) {
      if (regs.ax() == 0x2C00) trigger_calls.push_back(regs);
      return dos().call(regs);
    });
  }
  std::vector<machine::Registers> trigger_calls;
};

TEST_F(Demo, EachKeyMakesTheFixedCall) {
  type("demo{Enter}{Wait 200}ab{Right}");
  const auto block = program_block("DEMO");
  ASSERT_TRUE(block.has_value());
  ASSERT_EQ(trigger_calls.size(), 3u) << "one call a key, extended keys too";
  for (const machine::Registers& r : trigger_calls) {
    EXPECT_EQ(r.bx(), 0x1234);
    EXPECT_EQ(r.cx(), 0x5678);
    EXPECT_EQ(r.dx(), 0x9ABC);
    EXPECT_EQ(r.si(), 0xDEF0);
    EXPECT_EQ(r.di(), 0x1357);
    EXPECT_EQ(r.bp(), 0x2468);
    EXPECT_EQ(r.ds, block->block());
    EXPECT_EQ(r.es, block->block());
  }
  const std::string screen = type("");
  EXPECT_TRUE(contains(screen, "Keys read:  0003")) << screen;
  EXPECT_TRUE(contains(screen, "Last key:   4D00")) << "Right: scan 4Dh, no ASCII\n" << screen;
  char segments[32];
  std::snprintf(segments, sizeof segments, "DS=%04X ES=%04X", block->block(), block->block());
  EXPECT_TRUE(contains(screen, segments)) << screen;
}

TEST_F(Demo, EscapeEndsItAndTheScreenIsDosAgain) {
  type("demo{Enter}{Wait 200}");
  const std::string screen = type("{Esc}");
  EXPECT_TRUE(trigger_calls.empty()) << "Esc makes no call";
  EXPECT_FALSE(program_block("DEMO").has_value());
  EXPECT_FALSE(contains(screen, "DEMO:")) << screen;
  EXPECT_TRUE(contains(screen, "C:\\>")) << screen;
}

}  // namespace
}  // namespace dos_test
