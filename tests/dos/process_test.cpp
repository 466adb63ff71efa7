// Processes end to end: programs started from the prompt get a PSP, an environment and memory,
// and when they end DOS gives back what they had, or keeps what they asked to keep.
#include <gtest/gtest.h>

#include "guest_programs.h"
#include "machine/dos/file_table.h"
#include "machine/dos/psp.h"
#include "pc_fixture.h"

namespace dos_test {
namespace {

namespace psp = machine::dos::psp;
using machine::Registers;

Registers ax(std::uint16_t value) {
  Registers r;
  r.set_ax(value);
  return r;
}

class Processes : public PcTest {
 protected:
  void SetUp() override { boot(); }
};

TEST_F(Processes, StayResidentKeepsExactlyDxParagraphsAndMemShowsIt) {
  drive_.write("TSR.COM", stay_resident_program(0x23));
  type("tsr{Enter}");
  const auto block = program_block("TSR");
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->size_paragraphs, 0x23);
  EXPECT_EQ(dos().current_psp(), pc_->shell().psp());
  EXPECT_EQ(dos_call(ax(0x4D00)).ax(), 0x0305) << "ended resident with exit code 5";

  const std::string screen = type("mem{Enter}");
  EXPECT_TRUE(contains(screen, "TSR")) << screen;

  Registers release = ax(0x4900);
  release.es = block->block();
  const Registers out = dos_call(release);
  EXPECT_FALSE(out.carry());
  EXPECT_FALSE(program_block("TSR").has_value());
  // Its environment block stays allocated, as a resident program's does until it frees it.
}

TEST_F(Processes, AChildGetsItsCommandTailEnvironmentAndFcbs) {
  drive_.write("TSR.COM", stay_resident_program(0x20));
  type("tsr abc.txt def{Enter}");
  const auto block = program_block("TSR");
  ASSERT_TRUE(block.has_value());
  const std::uint16_t child = block->block();
  EXPECT_EQ(memory().read_string({child, psp::tail + 1}, 127), std::string(" abc.txt def\r"));
  EXPECT_EQ(memory().read8(child, psp::tail), 12);
  EXPECT_EQ(memory().read_string({child, psp::fcb1 + 1}, 11), "ABC     TXT");
  EXPECT_EQ(memory().read_string({child, psp::fcb2 + 1}, 11), "DEF        ");
  EXPECT_EQ(memory().read16(child, psp::parent), pc_->shell().psp());

  const std::uint16_t environment = memory().read16(child, psp::environment);
  std::vector<std::string> strings;
  std::uint16_t at = 0;
  for (std::string s; !(s = memory().read_string({environment, at}, 256)).empty(); at += s.size() + 1)
    strings.push_back(s);
  EXPECT_NE(std::find(strings.begin(), strings.end(), "COMSPEC=C:\\COMMAND.COM"), strings.end());
  EXPECT_EQ(memory().read16(environment, static_cast<std::uint16_t>(at + 1)), 1) << "one string follows";
  EXPECT_EQ(memory().read_string({environment, static_cast<std::uint16_t>(at + 3)}, 64), "C:\\TSR.COM");
}

TEST_F(Processes, AnEndedProgramGivesBackItsMemoryFilesAndVectors) {
  drive_.write("A.TXT", "text");
  drive_.write("OPENER.COM", leaves_file_open_program());
  drive_.write("VECTORS.COM", vector_changing_program());
  const std::uint16_t free_before = dos().arena().largest_free();
  const std::size_t open_before = dos().files().open_count();
  const machine::FarAddress break_before = machine().vector(0x23);
  const machine::FarAddress error_before = machine().vector(0x24);

  type("opener{Enter}vectors{Enter}");
  EXPECT_EQ(dos().arena().largest_free(), free_before);
  EXPECT_EQ(dos().files().open_count(), open_before);
  EXPECT_EQ(machine().vector(0x23), break_before);
  EXPECT_EQ(machine().vector(0x24), error_before);
}

TEST_F(Processes, ExitCodeIsReportedOnce) {
  drive_.write("CODE42.COM", exit_program(0x42));
  type("code42{Enter}");
  EXPECT_EQ(dos_call(ax(0x4D00)).ax(), 0x0042);
  EXPECT_EQ(dos_call(ax(0x4D00)).ax(), 0x0000);
}

TEST_F(Processes, ExeIsRelocatedAndGetsItsStackFromTheHeader) {
  drive_.write("RELOC.EXE", relocated_exe());
  type("reloc{Enter}");
  EXPECT_EQ(dos_call(ax(0x4D00)).ax(), 0x0012);
}

TEST_F(Processes, ExecErrorsComeBackWithCarrySet) {
  drive_.write("BROKEN.EXE", std::string("MZ\x10\x00\x00\x00", 6) + std::string(40, '\xFF'));
  drive_.write("SHORT.EXE", std::string("MZ\x01", 3));
  struct Case {
    const char* name;
    machine::dos::DosError error;
  };
  const Case cases[] = {
      {"MISSING.COM", machine::dos::DosError::file_not_found},
      {"NODIR\\X.COM", machine::dos::DosError::path_not_found},
      {"BROKEN.EXE", machine::dos::DosError::bad_format},
      {"SHORT.EXE", machine::dos::DosError::bad_format},
  };
  const std::uint16_t free_before = dos().arena().largest_free();
  for (const Case& c : cases) {
    Registers exec = ax(0x4B00);
    exec.set_dx(put_string(0x0000, c.name));
    exec.set_bx(0x0100);  // a parameter block of zeros: the parent's environment, no tail
    const Registers out = dos_call(exec);
    EXPECT_TRUE(out.carry()) << c.name;
    EXPECT_EQ(out.ax(), static_cast<std::uint16_t>(c.error)) << c.name;
  }
  EXPECT_EQ(dos().arena().largest_free(), free_before) << "a failed exec keeps no memory";
  const std::string screen = type("broken{Enter}");
  EXPECT_TRUE(contains(screen, "EXEC failure")) << screen;
}

TEST_F(Processes, BusyByteIsSetWhileDosWaitsForAKeyAndClearWhileAProgramReadsTheBios) {
  type("");
  EXPECT_NE(dos().busy_byte(), 0) << "the prompt waits inside 0Ah";
  const Registers address = dos_call(ax(0x3400));
  EXPECT_EQ(address.es, dos().busy_byte_address().segment);
  EXPECT_EQ(address.bx(), dos().busy_byte_address().offset);
  type("demo{Enter}");
  EXPECT_EQ(dos().busy_byte(), 0) << "DEMO waits in int 16h, outside DOS";
  type("{Esc}");
  EXPECT_NE(dos().busy_byte(), 0);
}

TEST_F(Processes, BuiltInProgramsRunWithoutAFile) {
  const std::string screen = type("demo{Enter}");
  EXPECT_TRUE(contains(screen, "AX=2C00 BX=1234 CX=5678 DX=9ABC SI=DEF0 DI=1357 BP=2468")) << screen;
  const auto block = program_block("DEMO");
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(memory().read16(block->block(), psp::parent), pc_->shell().psp());
  type("{Esc}");
  EXPECT_FALSE(program_block("DEMO").has_value());
}

}  // namespace
}  // namespace dos_test
