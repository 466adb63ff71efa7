/*
 * Saves text screens to a swap file and brings them back, with the scripted services standing in
 * for both the screen and DOS files. The file works as a stack of 4000-byte records, and
 * swap_depth says how many are on it, so a push writes at depth * 4000 and a pop reads the record
 * below the top. swap_reset has to create the file before the first push, because a push only
 * opens an existing one. The log of DOS calls lets the tests check handles as well as contents.
 */
#include "console/swap_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "../support/scripted_services.h"

namespace {

using test_support::ScriptedServices;

// A text page is 80 * 25 cells of two bytes, 4000 bytes in all.
std::vector<std::uint8_t> page(const platform::Memory& memory) {
  std::vector<std::uint8_t> bytes(4000);
  memory.read_block({0xB800, 0}, bytes);
  return bytes;
}

// Every cell different, characters and attributes, so a shifted or partial copy shows.
void paint_pattern(platform::Memory& memory, std::uint8_t seed) {
  // The seed shifts the whole pattern, so screens painted with different seeds differ and a record
  // restored in the wrong order is noticed.
  for (std::uint16_t i = 0; i < 4000; ++i)
    memory.write8(0xB800, i, static_cast<std::uint8_t>(i * 7 + seed));
}

class SwapFileTest : public ::testing::Test {
 protected:
  ScriptedServices services;
  console::SwapFile swap;
};

TEST_F(SwapFileTest, PushThenPopGivesTheScreenBackByteForByte) {
  paint_pattern(services.mem, 1);
  const auto before = page(services.mem);
  console::swap_reset(services);
  console::screen_push(swap, services);
  // The page is wiped so that the comparison below can succeed only if the pop really wrote it
  // back.
  services.fill_screen(' ', 0);
  console::screen_pop(swap, services);
  EXPECT_EQ(page(services.mem), before);
  EXPECT_EQ(swap.swap_depth, 0);
}

TEST_F(SwapFileTest, NestedRecordsComeBackInReverseOrder) {
  console::swap_reset(services);
  std::vector<std::vector<std::uint8_t>> screens;
  for (std::uint8_t k = 0; k < 4; ++k) {
    paint_pattern(services.mem, k);
    screens.push_back(page(services.mem));
    console::screen_push(swap, services);
  }
  // Records are appended, not overwritten: four pushes without a pop leave 16000 bytes.
  EXPECT_EQ(services.files.at("qxvswap.$$$").size(), 4u * 4000u);
  for (int k = 3; k >= 0; --k) {
    console::screen_pop(swap, services);
    EXPECT_EQ(page(services.mem), screens[static_cast<std::size_t>(k)]) << "record " << k;
  }
}

// No handle stays open between calls. The second push seeks to 1 * 4000; the first pop lowers the
// depth from 2 to 1 and seeks to the same place.
TEST_F(SwapFileTest, EachTransferOpensSeeksMovesAndClosesItsOwnHandle) {
  console::swap_reset(services);
  console::screen_push(swap, services);
  console::screen_push(swap, services);
  console::screen_pop(swap, services);
  console::screen_pop(swap, services);
  const std::vector<std::string> expected = {
      "create qxvswap.$$$", "  -> handle 5", "close 5",
      "open qxvswap.$$$ mode 2", "  -> handle 6", "seek 6 0", "write 6 4000", "close 6",
      "open qxvswap.$$$ mode 2", "  -> handle 7", "seek 7 4000", "write 7 4000", "close 7",
      "open qxvswap.$$$ mode 2", "  -> handle 8", "seek 8 4000", "read 8 4000", "close 8",
      // Record 0 is read from where the open leaves the file: its start, without a seek.
      "open qxvswap.$$$ mode 2", "  -> handle 9", "read 9 4000", "close 9"};
  EXPECT_EQ(services.log, expected);
  EXPECT_TRUE(services.handles.empty());
}

TEST_F(SwapFileTest, ResetEmptiesAFileLeftFromBefore) {
  // Three records' worth of old data; the reset must truncate the file and not merely open it.
  services.files["qxvswap.$$$"] = std::vector<std::uint8_t>(12000, 0x55);
  console::swap_reset(services);
  EXPECT_TRUE(services.files.at("qxvswap.$$$").empty());
}

TEST_F(SwapFileTest, AFailedOpenTouchesNoHandleAndKeepsTheDepthMoving) {
  // Handle 5 is a file of the interrupted program; a push or pop whose own open failed must not
  // seek, read, write or close it.
  services.files["USER.DAT"] = {1, 2, 3};
  // This open has to succeed, so it comes before the failures are switched on. Clearing the log
  // afterwards leaves only the swap file's own calls to compare.
  ASSERT_TRUE(services.dos_open("USER.DAT", 2).ok());
  services.log.clear();
  services.fail_create = true;
  services.fail_open = true;
  paint_pattern(services.mem, 3);
  const auto before = page(services.mem);
  console::swap_reset(services);
  console::screen_push(swap, services);
  // The depth counts the failed push too, so the matching pop brings it back to 0 and later pairs
  // stay in step.
  EXPECT_EQ(swap.swap_depth, 1);
  services.fill_screen(' ', 0);
  console::screen_pop(swap, services);
  EXPECT_EQ(swap.swap_depth, 0);
  // There is no handle line and no seek, write, read or close: after a failed open nothing else is
  // called.
  const std::vector<std::string> expected = {"create qxvswap.$$$", "open qxvswap.$$$ mode 2",
                                             "open qxvswap.$$$ mode 2"};
  EXPECT_EQ(services.log, expected);
  EXPECT_TRUE(services.handles.contains(5));
  EXPECT_NE(page(services.mem), before) << "a screen that could not be saved does not come back";
}

TEST_F(SwapFileTest, DeleteRemovesTheFile) {
  console::swap_reset(services);
  console::swap_delete(services);
  EXPECT_FALSE(services.files.contains("qxvswap.$$$"));
}

}  // namespace
