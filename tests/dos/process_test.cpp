// Processes end to end: programs started from the prompt get a PSP, an environment and memory,
// and when they end DOS gives back what they had, or keeps what they asked to keep.
#include <gtest/gtest.h>

#include "../support/guest_programs.h"
#include "machine/dos/file_table.h"
#include "machine/dos/psp.h"
#include "../support/pc_test.h"

namespace dos_test {

using namespace test_support;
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

TEST_F(Processes, StayResidentCallsKeepWhatTheyAskFor) {
  struct Case {
    const char* name;
    Bytes program;
    std::uint16_t kept_paragraphs;
  };
  const Case cases[] = {
      {"KEEP31", stay_resident_program(0x40), 0x40},
      // int 27h counts bytes from the PSP: 301h bytes are 31h paragraphs.
      {"KEEP27", {0xBA, 0x01, 0x03, 0xCD, 0x27}, 0x31},
      // DOS never cuts a PSP below six paragraphs.
      {"KEEPMIN", stay_resident_program(2), 6},
  };
  for (const Case& c : cases) {
    drive_.write(std::string(c.name) + ".COM", c.program);
    type(std::string(c.name) + "{Enter}");
    const auto block = program_block(c.name);
    ASSERT_TRUE(block.has_value()) << c.name;
    EXPECT_EQ(block->size_paragraphs, c.kept_paragraphs) << c.name;
    EXPECT_EQ(dos_call(ax(0x4D00)).ah(), 3) << c.name << " ended resident";
  }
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
  for (std::string s; !(s = memory().read_string({environment, at}, 256)).empty(); at = static_cast<std::uint16_t>(at + s.size() + 1))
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
  const platform::FarAddress break_before = machine().vector(0x23);
  const platform::FarAddress error_before = machine().vector(0x24);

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
  EXPECT_NE(dos().indos_flag(), 0) << "the prompt waits inside 0Ah";
  const std::uint32_t ticks = memory().read16(0x0040, 0x006C);
  type("{Wait 500}");
  EXPECT_GE(memory().read16(0x0040, 0x006C), ticks + 8) << "the timer goes on while DOS waits";
  const Registers address = dos_call(ax(0x3400));
  EXPECT_EQ(address.es, dos().indos_flag_address().segment);
  EXPECT_EQ(address.bx(), dos().indos_flag_address().offset);
  type("demo{Enter}");
  EXPECT_EQ(dos().indos_flag(), 0) << "DEMO waits in int 16h, outside DOS";
  type("{Esc}");
  EXPECT_NE(dos().indos_flag(), 0);
}

TEST_F(Processes, LoadWithoutRunningAndOverlays) {
  drive_.write("RELOC.EXE", relocated_exe());
  // 4B03h: the module at 5000:0000, relocated by 1234h, no PSP.
  Registers overlay = ax(0x4B03);
  overlay.set_dx(put_string(0x0000, "RELOC.EXE"));
  overlay.set_bx(0x0100);
  memory().write16(scratch_segment, 0x0100, 0x5000);
  memory().write16(scratch_segment, 0x0102, 0x1234);
  EXPECT_FALSE(dos_call(overlay).carry());
  EXPECT_EQ(memory().read8(0x5000, 0), 0xB8);
  EXPECT_EQ(memory().read16(0x5000, 1), 0x1235);

  // 4B01h: the child is set up, its start registers are in the block, and it is the current process.
  const std::uint16_t parent = dos().current_psp();
  Registers load = ax(0x4B01);
  load.set_dx(put_string(0x0000, "RELOC.EXE"));
  load.set_bx(0x0200);
  EXPECT_FALSE(dos_call(load).carry());
  const std::uint16_t child = dos().current_psp();
  EXPECT_NE(child, parent);
  EXPECT_EQ(memory().read16(child, psp::parent), parent);
  EXPECT_EQ(memory().read16(scratch_segment, 0x0200 + 0x14), child + 0x10) << "CS";
  EXPECT_EQ(memory().read16(scratch_segment, 0x0200 + 0x12), 0x0000) << "IP";
  EXPECT_EQ(memory().read16(scratch_segment, 0x0200 + 0x10), child + 0x10 + 2) << "SS";
  EXPECT_EQ(memory().read16(child + 0x10, 1), child + 0x10 + 1) << "relocated";
}

TEST_F(Processes, LoadWithoutRunningWritesNothingOutsideTheChild) {
  // A five-byte module whose header puts the stack (SS 0100h, SP 0001h) far past the child's
  // block: the word DOS leaves on top of the stack would land on whatever lies there.
  const std::string broken_stack("MZ\x25\x00\x01\x00\x00\x00\x02\x00\x10\x00\xFF\x00\x00\x01\x01\x00"
                                 "\x80\x00\x00\x00\x00\x00\x00\x00\x1C\x04\x00\xFF\xF6\xFF\xFF\x00"
                                 "\xFF\x00\x02",
                                 37);
  drive_.write("STACK.EXE", broken_stack);
  Registers load = ax(0x4B01);
  load.set_dx(put_string(0x0000, "STACK.EXE"));
  load.set_bx(0x0200);
  const std::vector<std::uint8_t> before(memory().data(), memory().data() + platform::memory_bytes);
  EXPECT_FALSE(dos_call(load).carry());
  const std::uint16_t child = dos().current_psp();
  machine::dos::Mcb block;
  EXPECT_EQ(dos().arena().walk([&](const machine::dos::Mcb& m) {
    if (m.block() == child) block = m;
  }), machine::dos::DosError::none);
  ASSERT_EQ(block.block(), child);
  // Past the child's block and the header of the free block behind it, up to the scratch
  // segment of these calls, memory is as it was.
  const std::uint32_t end = (std::uint32_t{child} + block.size_paragraphs + 1) * 16;
  for (std::uint32_t at = end; at < std::uint32_t{scratch_segment} * 16; ++at)
    ASSERT_EQ(memory().data()[at], before[at]) << std::hex << "changed at " << at;
}

TEST_F(Processes, LoadWithoutRunningLeavesTheChildsPspAlone) {
  // SS FFF0h relative to the module is the PSP's own segment; SP 0018h puts the word DOS leaves on
  // top of the stack on the PSP's parent field.
  const std::string stack_on_psp("MZ\x22\x00\x01\x00\x00\x00\x02\x00\x00\x00\xFF\xFF\xF0\xFF\x18\x00"
                                 "\x00\x00\x00\x00\x00\x00\x1C\x00\x00\x00\x00\x00\x00\x00\xCD\x20",
                                 34);
  drive_.write("ONPSP.EXE", stack_on_psp);
  const std::uint16_t parent = dos().current_psp();
  Registers load = ax(0x4B01);
  load.set_dx(put_string(0x0000, "ONPSP.EXE"));
  load.set_bx(0x0200);
  EXPECT_FALSE(dos_call(load).carry());
  const std::uint16_t child = dos().current_psp();
  ASSERT_NE(child, parent);
  EXPECT_EQ(memory().read16(scratch_segment, 0x0200 + 0x10), child) << "SS";
  EXPECT_EQ(memory().read16(scratch_segment, 0x0200 + 0x0E), 0x0016) << "SP";
  EXPECT_EQ(memory().read16(child, psp::parent), parent);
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
