// GRAFMODE, a program that draws in modes 13h and 12h: its pictures as the display shows them,
// the pop-up over it, and a rip of it from the pop-up that assembles back to its code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/pc_session.h"
#include "../support/screen_picture.h"
#include "machine/bios/screen_frame.h"
#include "machine/dos/dos.h"
#include "machine/video_card.h"
#include "machine_assembler.h"
#include "rip_fixture.h"
#include "rip_verifier.h"

namespace rip_test {
namespace {

using machine::bios::Frame;

class Grafmode : public RipFixture {
 protected:
  void SetUp() override {
    pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}grafmode{Enter}{Wait 200}");
    program = pc.pc().dos().current_psp();
  }
  Frame frame() {
    Frame f;
    machine::bios::render_frame(pc.memory(), pc.machine().video(), {}, f);
    return f;
  }
  // One of the 16 colours, in a 16-colour mode.
  std::uint32_t colour(std::uint8_t index) {
    return machine::bios::frame_colour(pc.machine().video().attribute_colour(index));
  }
  std::uint8_t mode() { return pc.memory().read8(0x40, 0x49); }

  test_support::PcSession pc;
  std::uint16_t program = 0;
};

TEST_F(Grafmode, DrawsItsPicturesIn13hAnd12h) {
  ASSERT_EQ(mode(), 0x13);
  Frame f = frame();
  ASSERT_EQ(f.width, 320u);
  // The ramp of DAC entries it set: blue on top, entry 32 + 49 = (49, 24, 14) at the bottom.
  EXPECT_EQ(f.at(0, 0), 0xFF0000FFu);
  EXPECT_EQ(f.at(100, 199), 0xFFC76138u);
  for (unsigned bar = 0; bar < 16; ++bar)
    EXPECT_EQ(f.at(160 + bar * 10 + 5, 100),
              machine::bios::frame_colour(pc.machine().video().dac_colour(static_cast<std::uint8_t>(bar))))
        << bar;
  pc.type(" {Wait 200}");
  ASSERT_EQ(mode(), 0x12);
  f = frame();
  ASSERT_EQ(f.width, 640u);
  ASSERT_EQ(f.height, 480u);
  for (unsigned bar = 0; bar < 16; ++bar)
    EXPECT_EQ(f.at(bar * 40 + 20, 240), colour(static_cast<std::uint8_t>(bar))) << bar;
  // The white frame, two pixels in; outside it the bars.
  for (const auto& [x, y] : {std::pair{2u, 240u}, {637u, 240u}, {320u, 2u}, {320u, 477u}, {2u, 2u}})
    EXPECT_EQ(f.at(x, y), colour(15)) << x << "," << y;
  EXPECT_EQ(f.at(320, 1), colour(8));
  EXPECT_EQ(f.at(1, 240), colour(0));
  pc.type("x{Wait 100}");
  EXPECT_EQ(pc.pc().dos().last_exit_code(), 0);
}

TEST_F(Grafmode, IsRippedFromThePopUpAndItsRipAssemblesBack) {
  // The main part: from its start to the exit call (mov ax,4C00h / int 21h) and past it.
  std::uint16_t end = 0x0100;
  while (end < 0x0200 && !(pc.memory().read8(program, end) == 0xB8 &&
                           pc.memory().read16(program, static_cast<std::uint16_t>(end + 1)) == 0x4C00))
    ++end;
  ASSERT_LT(end, 0x0200) << "GRAFMODE's exit call";
  end = static_cast<std::uint16_t>(end + 5);
  char segment[5];
  char end_text[5];
  std::snprintf(segment, sizeof segment, "%04X", program);
  std::snprintf(end_text, sizeof end_text, "%04X", end);
  pc.type("{Hotkey}");
  EXPECT_EQ(mode(), 3);
  pc.type("{Enter}{Enter}" + std::string(segment) + "{Enter}{Down}{Enter}100{Enter}{Down}{Enter}" + end_text +
          "{Enter}{Down}{Enter}GRAFMODE.ASM{Enter}");
  const std::string screen = test_support::text_picture(pc.memory());
  EXPECT_NE(screen.find("All done."), std::string::npos) << screen;
  pc.type("x{Esc}{Esc}");
  // Exit goes back to the program, in mode 3 for good; its next key ends it.
  EXPECT_EQ(mode(), 3);
  pc.type("x{Wait 100}");
  EXPECT_EQ(pc.pc().dos().last_exit_code(), 0);

  const std::string file = read_text(pc.drive() / "GRAFMODE.ASM");
  ASSERT_FALSE(file.empty());
  // Every routine it calls comes along; the ports it programs are in the file.
  EXPECT_EQ(file.find("not ripped"), std::string::npos) << file;
  EXPECT_NE(file.find("03C8h"), std::string::npos) << file;
  std::string why;
  MachineAssembler* assembler = MachineAssembler::shared(why);
  if (assembler == nullptr) GTEST_SKIP() << why;
  // The same rip made again here from the machine's memory, then its file assembled.
  std::copy(pc.memory().all().begin(), pc.memory().all().end(), services.mem.all().begin());
  EXPECT_EQ(rip(program, 0x0100, end), file);
  const Verdict v = verify_rip(services.mem, *tables, file, assembler->assemble(file));
  EXPECT_TRUE(v.holds()) << v.report();
  EXPECT_GT(v.compared, 40u);
}

}  // namespace
}  // namespace rip_test
