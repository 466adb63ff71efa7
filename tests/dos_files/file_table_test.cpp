// Handles across processes: the job file table in the PSP, inheritance on exec, and the close of
// what a process leaves open when it ends.
#include <gtest/gtest.h>

#include "machine/dos/file_table.h"
#include "machine/dos/psp.h"
#include "platform/memory.h"

using platform::Memory;
using machine::dos::DosError;
using machine::dos::FileTable;
using machine::dos::OpenFile;
namespace psp = machine::dos::psp;

namespace {

// Checks how handle numbers lead through a process's table of byte slots to files shared by the
// whole system. The fixture builds two PSPs in one memory and opens the standard handles for the
// parent; the tests then open, inherit and close handles and compare raw slot bytes with what
// file_of finds. Equal slot bytes mean one shared file, so inheriting fills slots without raising
// open_count.
constexpr std::uint16_t parent = 0x1000;
constexpr std::uint16_t child = 0x2000;

class FileTableTest : public ::testing::Test {
 protected:
  FileTableTest() {
    psp::build(memory, {parent, parent, 0x1800, 0}, {}, {}, {});
    psp::build(memory, {child, parent, 0x2800, 0}, {}, {}, {});
    files.open_standard_handles(memory, parent);
  }
  // Reads the table inside the PSP itself and does not follow handle_pointer, so after a test
  // moves the table this still shows the old one.
  std::uint8_t slot(std::uint16_t segment, std::uint16_t handle) {
    return memory.read8(segment, static_cast<std::uint16_t>(psp::handle_table + handle));
  }
  std::uint16_t open_file(bool inheritable = true) {
    OpenFile file;
    file.inheritable = inheritable;
    const auto handle = files.open_handle(memory, parent, std::move(file));
    EXPECT_TRUE(handle.ok());
    return *handle;
  }

  Memory memory;
  FileTable files;
};

}  // namespace

TEST_F(FileTableTest, StandardHandlesShareTheConsole) {
  EXPECT_EQ(slot(parent, 0), slot(parent, 1));
  EXPECT_EQ(slot(parent, 1), slot(parent, 2));
  EXPECT_NE(slot(parent, 3), slot(parent, 0));
  EXPECT_NE(slot(parent, 4), slot(parent, 3));
  EXPECT_EQ(slot(parent, 5), psp::closed_handle);
  EXPECT_EQ(files.file_of(memory, parent, 0)->device, machine::dos::Device::con);
  EXPECT_EQ(files.file_of(memory, parent, 3)->device, machine::dos::Device::aux);
  EXPECT_EQ(files.file_of(memory, parent, 4)->device, machine::dos::Device::prn);
  // Five handles but three files: 0, 1 and 2 share the console, 3 and 4 have one each.
  EXPECT_EQ(files.open_count(), 3u);
}

TEST_F(FileTableTest, ChildInheritsAllButNoInheritFilesAndItsEndClosesOnlyItsShare) {
  const std::uint16_t kept = open_file();
  const std::uint16_t private_file = open_file(false);
  files.inherit_handles(memory, parent, child);
  EXPECT_EQ(slot(child, kept), slot(parent, kept));
  EXPECT_EQ(slot(child, private_file), psp::closed_handle);
  // Compares pointers: both processes must reach the same OpenFile object, not two equal copies.
  EXPECT_EQ(files.file_of(memory, child, 0), files.file_of(memory, parent, 0));

  files.file_of(memory, child, kept)->position_bytes = 42;  // one file, one pointer
  EXPECT_EQ(files.file_of(memory, parent, kept)->position_bytes, 42u);

  // The child opens one of its own and ends without closing anything.
  const auto own = files.open_handle(memory, child, OpenFile{});
  ASSERT_TRUE(own.ok());
  // Three standard devices, kept, private_file and own make 6; the inherited slots add nothing.
  EXPECT_EQ(files.open_count(), 6u);
  files.close_all_of(memory, child);
  EXPECT_EQ(files.open_count(), 5u) << "only the child's own file closed";
  EXPECT_NE(files.file_of(memory, parent, kept), nullptr);
  EXPECT_EQ(files.file_of(memory, child, kept), nullptr);
  for (std::uint16_t h = 0; h < psp::handles; ++h) EXPECT_EQ(slot(child, h), psp::closed_handle);

  // The parent holds the last share of the remaining five, so they all close now, the standard
  // devices included.
  files.close_all_of(memory, parent);
  EXPECT_EQ(files.open_count(), 0u);
}

TEST_F(FileTableTest, HandleTableMayLieElsewhereAndBeLarger) {
  // A program that wants more handles points 34h at a bigger table of its own (as 67h does).
  constexpr std::uint16_t table_offset = 0x200;
  for (std::uint16_t i = 0; i < 30; ++i) memory.write8(parent, static_cast<std::uint16_t>(table_offset + i), psp::closed_handle);
  // Copied before handle_pointer moves, since the standard files must stay reachable through the
  // new table; they take 5 of its 30 slots and leave 25.
  for (std::uint16_t i = 0; i < 5; ++i)
    memory.write8(parent, static_cast<std::uint16_t>(table_offset + i), slot(parent, i));
  psp::write_far(memory, parent, psp::handle_pointer, {parent, table_offset});
  memory.write16(parent, psp::handle_count, 30);
  int opened = 0;
  while (files.open_handle(memory, parent, OpenFile{}).ok()) ++opened;
  EXPECT_EQ(opened, 25);
  // Handle 29 is the last of the 30 slots; 30 lies past handle_count and must give null.
  EXPECT_EQ(files.file_of(memory, parent, 29)->device, machine::dos::Device::none);
  EXPECT_EQ(files.file_of(memory, parent, 30), nullptr);
}

TEST_F(FileTableTest, NoProcessHasNoHandles) {
  // Segment 0 stands for no process. A handle table there would lie among the interrupt vectors,
  // so the open must fail without writing a slot.
  EXPECT_EQ(files.open_handle(memory, 0, OpenFile{}).error(), DosError::too_many_open_files);
  EXPECT_EQ(files.file_of(memory, 0, 0), nullptr);
  EXPECT_EQ(memory.read8(0, psp::handle_table), 0) << "the vector table stays untouched";
}

TEST_F(FileTableTest, SystemTableFillsUp) {
  // Many processes, each with its own files: the system's table is the limit.
  std::size_t opened = files.open_count();
  // The count starts at the three standard files. Each process opens files until its own table or
  // the system's is full; once the system's is full, later processes add nothing.
  for (std::uint16_t p = 0; p < 8; ++p) {
    const auto segment = static_cast<std::uint16_t>(0x3000 + p * 0x100);
    psp::build(memory, {segment, parent, static_cast<std::uint16_t>(segment + 0x100), 0}, {}, {}, {});
    while (files.open_handle(memory, segment, OpenFile{}).ok()) ++opened;
  }
  EXPECT_EQ(opened, FileTable::max_open_files);
}
