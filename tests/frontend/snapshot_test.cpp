// Memory snapshots: the whole memory, raw, under the next free SNAPnnnn.BIN name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/snapshot.h"
#include "machine/dos/arena.h"
#include "machine/machine.h"
#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// googletest builds a new fixture for each test, so no test sees another's folder_ object. The
// tests that expect SNAP0000.BIN rely on the folder starting empty.
class SnapshotFolder : public ::testing::Test {
 protected:
  // Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
  // vector, which the size checks then report.
  static std::vector<char> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  test_support::TempFolder folder_{"snapshot"};
};

}  // namespace

TEST_F(SnapshotFolder, WritesTheWholeMemoryRaw) {
  platform::Memory memory;
  memory.write8(0x0000, 0x0000, 0x11);
  memory.write8(0xB800, 0x0000, 'A');
  // FFFF:FFFF is linear FFFF0 + FFFF = 10FFEF, the highest address a segment and offset can form.
  // The file runs 16 bytes further, to 10FFFF.
  memory.write8(0xFFFF, 0xFFFF, 0x22);  // the last byte above 1 MiB
  const frontend::SnapshotResult result = frontend::write_snapshot(memory, folder_.path());
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(*result.written, folder_ / "SNAP0000.BIN");
  const std::vector<char> bytes = contents(*result.written);
  // Must stop the test on a short file, since the checks below index up to 10FFEF.
  ASSERT_EQ(bytes.size(), 0x100000u + 0x10000u);  // 1 MiB + 64 KiB
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[0xB8000], 'A');
  EXPECT_EQ(bytes[0x10FFEF], 0x22);
}

TEST_F(SnapshotFolder, TakesTheNextFreeNumber) {
  platform::Memory memory;
  // The unnamed stream is closed at the end of the statement, so the file is complete before a
  // snapshot looks for a free name.
  std::ofstream(folder_ / "SNAP0000.BIN") << "older";
  std::ofstream(folder_ / "SNAP0002.BIN") << "older";
  // The order of the two calls matters: the first fills the gap at 0001, so the second has to pass
  // 0001 and 0002 to reach 0003.
  EXPECT_EQ(*frontend::write_snapshot(memory, folder_.path()).written, folder_ / "SNAP0001.BIN");
  EXPECT_EQ(*frontend::write_snapshot(memory, folder_.path()).written, folder_ / "SNAP0003.BIN");
  EXPECT_EQ(contents(folder_ / "SNAP0000.BIN").size(), 5u);  // never overwritten
}

TEST_F(SnapshotFolder, AMissingFolderIsAnErrorNotACrash) {
  platform::Memory memory;
  const frontend::SnapshotResult result = frontend::write_snapshot(memory, folder_ / "absent");
  EXPECT_FALSE(result.written);
  EXPECT_NE(result.error.find("absent"), std::string::npos);
}

TEST(SnapshotText, SaysWhereTheProgramStoodTheVideoModeAndWhoOwnsEachBlock) {
  platform::Memory memory;
  // Each block is a one-paragraph header followed by its data, which gives the segments in the
  // listing. The first header at 0070 with 10h paragraphs puts the next at 0070 + 1 + 10 = 0081,
  // then 0081 + 1 + 20 = 00A2 and 00A2 + 1 + 4 = 00A7. The free rest is A000 - 00A8 = 9F58
  // paragraphs.
  machine::dos::Arena arena(memory, 0x0070, 0xA000);
  arena.reset();
  arena.allocate(0x10, machine::dos::Arena::owner_dos);
  // The owner has to be passed before the segment is known, so 0082 is worked out ahead and the
  // next line confirms it.
  const std::uint16_t program = arena.allocate(0x20, 0x0082).segment;  // its own PSP
  ASSERT_EQ(program, 0x0082);
  // Only this block is given the name, yet the environment is listed as DEMO too, because its
  // owner is 0082.
  arena.set_name(program, "DEMO");
  arena.allocate(0x04, program);  // its environment
  memory.write8(0x40, 0x49, 0x03);
  machine::Registers r;
  r.eax = 0x0800, r.ebx = 0x1234, r.ecx = 0x5678, r.edx = 0x9ABC;
  r.esi = 0xDEF0, r.edi = 0x1357, r.ebp = 0x2468, r.esp = 0xFFF8;
  r.cs = 0x0B2C, r.eip = 0x0123, r.ss = 0x0B2C, r.ds = 0x0B2D, r.es = 0x0B2E, r.eflags = 0x0602;
  EXPECT_EQ(frontend::snapshot_text(memory, "SNAP0007.BIN", {r, true}),
            "SNAP0007.BIN: the whole memory, 1 MiB + 64 KiB from 0000:0000\n"
            "Registers of the program the pop-up interrupted:\n"
            "CS:IP 0B2C:0123  SS:SP 0B2C:FFF8  DS 0B2D  ES 0B2E\n"
            "AX 0800  BX 1234  CX 5678  DX 9ABC  SI DEF0  DI 1357  BP 2468  FLAGS 0602\n"
            "Video mode 03h\n"
            "Memory blocks (header segment, paragraphs, owner's PSP, owner):\n"
            "0070  0010  0008  DOS\n"
            "0081  0020  0082  DEMO\n"
            "00A2  0004  0082  DEMO\n"
            "00A7  9F58  0000  free\n");
  // A chain that does not hold together is listed as far as it goes.
  memory.write8(0x00A2, 0, 'X');
  // The header at 00A2 has lost its valid first byte, so neither that block nor the free one
  // behind it is listed.
  EXPECT_TRUE(frontend::snapshot_text(memory, "SNAP0007.BIN", {r, false})
                  .ends_with("0081  0020  0082  DEMO\n(the chain of blocks is broken here)\n"));
}

TEST_F(SnapshotFolder, WithoutAPopupTheTextBesideTheMemoryGivesTheCpusRegisters) {
  machine::Machine machine;
  const frontend::SnapshotResult result = frontend::take_snapshot(machine, folder_.path(), {});
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(*result.written, folder_ / "SNAP0000.BIN");
  const std::vector<char> bytes = contents(folder_ / "SNAP0000.TXT");
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_TRUE(text.starts_with("SNAP0000.BIN: the whole memory")) << text;
  const machine::Registers cpu = machine.registers();
  char where[32];
  std::snprintf(where, sizeof where, "CS:IP %04X:%04X", cpu.cs, cpu.ip());
  // Searching for heading and registers as one string proves that CS:IP stands directly under the
  // heading.
  EXPECT_NE(text.find("Registers of the CPU (no pop-up was open):\n" + std::string(where)),
            std::string::npos)
      << text;
  EXPECT_EQ(frontend::describe(result), "snapshot written: " + result.written->string());
}
