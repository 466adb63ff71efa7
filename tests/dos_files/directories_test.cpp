// Folders and the drive: 39h-3Bh, 47h, 0Eh, 19h and 36h.
#include <filesystem>

#include "dos_fixture.h"

using namespace dos_files_test;
namespace fs = std::filesystem;

namespace {

// Runs the directory and drive calls through the fixture's call() and checks the DOS error, the
// registers and, in places, the host folder. The current directory persists between calls, so
// later relative names in a test depend on earlier 3Bh calls; current() reads it back with 47h as
// text.
class Directories : public DosFixture {
 protected:
  // 47h into the buffer, or "error N".
  std::string current(std::uint8_t drive = 0) {
    Registers r;
    r.set_dl(drive);
    r.set_si(buffer_offset);
    const Answer a = call(0x47, r);
    if (a.error != DosError::none) return "error " + std::to_string(code(a.error));
    EXPECT_EQ(a.ax(), 0x0100);
    // The path ends at a zero byte, so the whole 64-byte buffer is fetched and cut there; the root
    // gives an empty string.
    const std::string text = get_bytes(data_segment, buffer_offset, 64);
    return text.substr(0, text.find('\0'));
  }
};

}  // namespace

TEST_F(Directories, MakeChangeAndRemove) {
  EXPECT_EQ(call(0x39, named("work")).error, DosError::none);
  EXPECT_TRUE(fs::is_directory(folder.path() / "WORK"));
  EXPECT_EQ(call(0x39, named("WORK\\deep")).error, DosError::none);
  EXPECT_EQ(call(0x3B, named("work\\deep")).error, DosError::none);
  EXPECT_EQ(current(), "WORK\\DEEP");
  // 47h counts drives from 1, with 0 for the current one: 3 is C: and 1 is A:.
  EXPECT_EQ(current(3), "WORK\\DEEP");
  EXPECT_EQ(current(1), "error 15");

  EXPECT_EQ(call(0x3A, named(".")).error, DosError::current_directory);
  // WORK is not empty either, but lying above the current directory decides the error.
  EXPECT_EQ(call(0x3A, named("\\WORK")).error, DosError::current_directory);
  EXPECT_EQ(call(0x3B, named("..")).error, DosError::none);
  EXPECT_EQ(current(), "WORK");
  EXPECT_EQ(call(0x3A, named("DEEP")).error, DosError::none);
  EXPECT_FALSE(fs::exists(folder.path() / "WORK" / "DEEP"));
  EXPECT_EQ(call(0x3B, named("\\")).error, DosError::none);
  EXPECT_EQ(current(), "");
}

TEST_F(Directories, DepthStopsWhereTheCurrentDirectoryWouldNotFit) {
  std::string path;  // six levels of eight letters: 53 bytes
  for (char c = 'A'; c <= 'F'; ++c) {
    path += (path.empty() ? "" : "\\") + std::string(8, c);
    ASSERT_EQ(call(0x39, named(path)).error, DosError::none) << path;
  }
  // 53 + 1 + 10 = 64 characters leave no room for the closing zero in 47h's 64 bytes; one letter
  // fewer just fits.
  EXPECT_EQ(call(0x39, named(path + "\\GGGGGGGG.G")).error, DosError::path_not_found);  // 64 bytes
  EXPECT_EQ(call(0x39, named(path + "\\GGGGGGG.G")).error, DosError::none);             // 63 bytes
  EXPECT_EQ(call(0x3B, named(path + "\\GGGGGGG.G")).error, DosError::none);
  EXPECT_EQ(current().size(), 63u);
}

TEST_F(Directories, OneDriveC) {
  EXPECT_EQ(call(0x19).regs.al(), 2);
  Registers r;
  r.set_dl(0);  // select A:: there is none, C: stays
  EXPECT_EQ(call(0x0E, r).regs.al(), 3);
  EXPECT_EQ(call(0x19).regs.al(), 2);

  r.set_dl(0);
  const Answer space = call(0x36, r);
  EXPECT_EQ(space.regs.cx(), 512);
  const std::uint16_t sectors = space.ax();
  // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
  EXPECT_TRUE(sectors >= 1 && sectors <= 64 && (sectors & (sectors - 1)) == 0) << sectors;
  EXPECT_LE(space.regs.bx(), space.regs.dx()) << "free clusters within the total";
  EXPECT_GT(space.regs.dx(), 0);
  r.set_dl(1);
  EXPECT_EQ(call(0x36, r).ax(), 0xFFFF) << "A: is no drive";
}
