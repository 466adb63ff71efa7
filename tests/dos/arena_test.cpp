// The memory arena on its own: a chain of control blocks in a bare memory, and the errors DOS
// gives for each way an allocation, a release or a resize can fail.
#include <gtest/gtest.h>

#include "machine/dos/arena.h"

namespace {

using machine::dos::Arena;
using machine::dos::DosError;

// Exercises allocate, resize, release and walk on a small arena whose numbers can be worked out by
// hand. A block's header takes the one paragraph below the segment handed to the program, so tests
// reach it at segment - 1 and each split costs one paragraph. The fixture starts every test with a
// single free block, and the tests then judge the chain by returned segments, by error codes or by
// reading the headers in memory.
constexpr std::uint16_t first = 0x0100;
constexpr std::uint16_t end = 0x1100;  // 4096 paragraphs of arena
// The largest block possible: 1000h paragraphs less one for its header, FFFh.
constexpr std::uint16_t whole = end - first - 1;
constexpr std::uint16_t owner = 0x0200;

class ArenaTest : public ::testing::Test {
 protected:
  ArenaTest() { arena.reset(); }
  // Collects the chain in order; the check inside makes the calling test fail if the walk finds
  // the chain broken.
  std::vector<machine::dos::Mcb> blocks() const {
    std::vector<machine::dos::Mcb> all;
    EXPECT_EQ(arena.walk([&](const machine::dos::Mcb& m) { all.push_back(m); }), DosError::none);
    return all;
  }
  // Declared before arena because members are initialized in that order and arena is constructed
  // with it.
  platform::Memory memory;
  Arena arena{memory, first, end};
};

TEST_F(ArenaTest, AllocationsSplitTheFreeBlockAndReleasesMergeAgain) {
  const auto a = arena.allocate(0x10, owner);
  const auto b = arena.allocate(0x20, owner);
  ASSERT_EQ(a.error, DosError::none);
  ASSERT_EQ(b.error, DosError::none);
  EXPECT_EQ(a.segment, first + 1);
  EXPECT_EQ(b.segment, first + 1 + 0x10 + 1);
  // Both allocated blocks have a header of their own: FFFh - 10h - 20h - 2 = FCDh.
  EXPECT_EQ(arena.largest_free(), whole - 0x10 - 0x20 - 2);
  EXPECT_EQ(blocks().back().last, true);
  EXPECT_EQ(memory.read8(first, 0), 'M');

  EXPECT_EQ(arena.release(a.segment), DosError::none);
  EXPECT_EQ(arena.release(b.segment), DosError::none);
  EXPECT_EQ(arena.largest_free(), whole) << "free neighbours count as one";
  // The request fits the merged space exactly, so no remainder is split off and one block is left.
  const auto again = arena.allocate(whole, owner);
  EXPECT_EQ(again.error, DosError::none) << "an allocation merges them";
  EXPECT_EQ(blocks().size(), 1u);
}

TEST_F(ArenaTest, TooLargeRequestsFailWithTheLargestBlock) {
  arena.allocate(0x100, owner);
  const auto huge = arena.allocate(0xFFFF, owner);
  EXPECT_EQ(huge.error, DosError::not_enough_memory);
  EXPECT_EQ(huge.largest_paragraphs, whole - 0x100 - 1);
}

TEST_F(ArenaTest, ResizeGrowsIntoFreeSpaceAndReportsTheMostItCouldHave) {
  const auto a = arena.allocate(0x10, owner);
  const auto b = arena.allocate(0x10, owner);
  // Keeps the free space behind b from joining b's block once that is released, which limits how
  // far a can grow.
  arena.allocate(0x10, owner);
  arena.release(b.segment);
  // The limit is a's 10h, plus 1 for b's header, plus b's 10h: 21h.
  EXPECT_EQ(arena.resize(a.segment, 0x21).error, DosError::none) << "takes b's block and header";
  const auto too_much = arena.resize(a.segment, 0x30);
  EXPECT_EQ(too_much.error, DosError::not_enough_memory);
  EXPECT_EQ(too_much.largest_paragraphs, 0x21);
  EXPECT_EQ(arena.resize(a.segment, 0x08).error, DosError::none);
  EXPECT_EQ(arena.read(static_cast<std::uint16_t>(a.segment - 1)).size_paragraphs, 0x08);
  // Cutting 21h to 08h leaves 19h: one paragraph for the new header and 18h free, which this
  // request fills exactly.
  EXPECT_EQ(arena.allocate(0x18, owner).segment, a.segment + 0x08 + 1) << "the cut tail is free again";
}

TEST_F(ArenaTest, BadSegmentsAndABrokenChainAreRefused) {
  const auto a = arena.allocate(0x10, owner);
  // The paragraph below this segment is a's own data, not a header in the chain; 0050h on the next
  // line lies below the whole arena.
  EXPECT_EQ(arena.release(static_cast<std::uint16_t>(a.segment + 1)), DosError::invalid_block);
  EXPECT_EQ(arena.resize(0x0050, 4).error, DosError::invalid_block);
  memory.write8(first, 0, 'X');  // a program wrote over the first header
  EXPECT_EQ(arena.allocate(1, owner).error, DosError::arena_trashed);
  EXPECT_EQ(arena.release(a.segment), DosError::arena_trashed);
  EXPECT_EQ(arena.walk([](const machine::dos::Mcb&) {}), DosError::arena_trashed);
}

TEST_F(ArenaTest, ALoopInTheChainEndsTheWalk) {
  const auto a = arena.allocate(0x10, owner);
  // The first block's size points back at itself: the walk must stop rather than spin.
  memory.write16(static_cast<std::uint16_t>(a.segment - 1), 3, 0xFFFF);
  EXPECT_EQ(arena.walk([](const machine::dos::Mcb&) {}), DosError::arena_trashed);
}

TEST_F(ArenaTest, ANewHeaderTouchesOnlyItsFirstFiveBytes) {
  const auto a = arena.allocate(0x20, owner);
  // The program's bytes where shrinking puts the next header, as COMMAND's start-up code is.
  const auto header = static_cast<std::uint16_t>(a.segment + 0x10);
  for (std::uint16_t i = 0; i < 16; ++i) memory.write8(header, i, 0xC3);
  ASSERT_EQ(arena.resize(a.segment, 0x10).error, DosError::none);
  EXPECT_TRUE(arena.read(header).free());
  // The signature byte, the owner word and the size word take bytes 0 to 4; the rest must keep the
  // program's C3h.
  for (std::uint16_t i = 5; i < 16; ++i) EXPECT_EQ(memory.read8(header, i), 0xC3) << "byte " << i;
}

TEST_F(ArenaTest, ReleaseAllOfAnOwnerLeavesOthers) {
  const auto mine = arena.allocate(0x10, owner);
  const auto theirs = arena.allocate(0x10, owner + 1);
  // A second block of the same owner, so that the other owner's block stands between two that are
  // released.
  arena.allocate(0x10, owner);
  arena.release_all_of(owner);
  EXPECT_TRUE(arena.read(static_cast<std::uint16_t>(mine.segment - 1)).free());
  EXPECT_EQ(arena.read(static_cast<std::uint16_t>(theirs.segment - 1)).owner, owner + 1);
}

}  // namespace
