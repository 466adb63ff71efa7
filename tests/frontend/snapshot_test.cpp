// Memory snapshots: the whole memory, raw, under the next free SNAPnnnn.BIN name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "frontend/snapshot.h"

namespace fs = std::filesystem;

namespace {

class SnapshotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("msn_snapshot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::vector<char> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

}  // namespace

TEST_F(SnapshotFolder, WritesTheWholeMemoryRaw) {
  machine::Memory memory;
  memory.write8(0x0000, 0x0000, 0x11);
  memory.write8(0xB800, 0x0000, 'A');
  memory.write8(0xFFFF, 0xFFFF, 0x22);  // the last byte above 1 MiB
  const frontend::SnapshotResult result = frontend::write_snapshot(memory, folder_);
  ASSERT_TRUE(result.written) << result.error;
  EXPECT_EQ(*result.written, folder_ / "SNAP0000.BIN");
  const std::vector<char> bytes = contents(*result.written);
  ASSERT_EQ(bytes.size(), 0x100000u + 0x10000u);  // 1 MiB + 64 KiB
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[0xB8000], 'A');
  EXPECT_EQ(bytes[0x10FFEF], 0x22);
}

TEST_F(SnapshotFolder, TakesTheNextFreeNumber) {
  machine::Memory memory;
  std::ofstream(folder_ / "SNAP0000.BIN") << "older";
  std::ofstream(folder_ / "SNAP0002.BIN") << "older";
  EXPECT_EQ(*frontend::write_snapshot(memory, folder_).written, folder_ / "SNAP0001.BIN");
  EXPECT_EQ(*frontend::write_snapshot(memory, folder_).written, folder_ / "SNAP0003.BIN");
  EXPECT_EQ(contents(folder_ / "SNAP0000.BIN").size(), 5u);  // never overwritten
}

TEST_F(SnapshotFolder, AMissingFolderIsAnErrorNotACrash) {
  machine::Memory memory;
  const frontend::SnapshotResult result = frontend::write_snapshot(memory, folder_ / "absent");
  EXPECT_FALSE(result.written);
  EXPECT_NE(result.error.find("absent"), std::string::npos);
}
