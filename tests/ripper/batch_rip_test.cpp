// memsnatcher rip: the same file from a memory image, progress on standard error, and exit
// status 2 for what cannot be done.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/batch_rip.h"
#include "rip_fixture.h"

namespace rip_test {
namespace {

namespace fs = std::filesystem;

// Runs the batch command in-process on a small memory image and checks its exit status, error text
// and output file. Setup puts the same code bytes into the image file and into the fixture's own
// memory, so a rip made through the fixture gives the expected file and progress text. The refusal
// cases share that image and expect status 2 with a telling message.
class BatchRip : public RipFixture {
 protected:
  // The process id keeps test processes running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("msn_batch_rip_" + std::to_string(::getpid()));
  fs::path image = dir / "memory.bin";

  void SetUp() override {
    fs::create_directories(dir);
    // The worked example's memory, 2000:0100 up to 3000:0000, as an image loaded at 2000:0100.
    std::vector<char> bytes(0x30000 - 0x20100 + 1, 0);
    // Takes linear addresses and subtracts the load address: 2010Ch goes to index 0Ch, and 30000h
    // to FF00h, the last byte of the image.
    const auto at = [&](std::uint32_t linear, std::initializer_list<std::uint8_t> code) {
      for (const std::uint8_t b : code) bytes[linear++ - 0x20100] = static_cast<char>(b);
    };
    at(0x20100, {0x50, 0xE8, 0x08, 0x00, 0x75, 0xFA, 0x58, 0xC3});
    at(0x2010C, {0x9A, 0x00, 0x00, 0x00, 0x30, 0xC3});
    at(0x30000, {0xCB});
    // The temporary stream is closed at the end of this statement, so the image is flushed before
    // a test reads it.
    std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    put(0x2000, 0x0100, {0x50, 0xE8, 0x08, 0x00, 0x75, 0xFA, 0x58, 0xC3});
    put(0x2000, 0x010C, {0x9A, 0x00, 0x00, 0x00, 0x30, 0xC3});
    put(0x3000, 0x0000, {0xCB});
  }
  void TearDown() override { fs::remove_all(dir); }

  struct Run {
    int status = 0;
    std::string errors;
  };
  // The arguments are taken by value because argv points into these strings, which must stay
  // writable and alive until the call returns.
  static Run run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    const int status = cli::batch_rip(static_cast<int>(argv.size()), argv.data());
    return {status, ::testing::internal::GetCapturedStderr()};
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(BatchRip, WritesTheFileTheToolWrites) {
  const fs::path out = dir / "RIP.ASM";
  const Run r = run({"rip", image.string(), "--load", "2000:0100", "--at", "2000:0100", "--end",
                     "0108", "-o", out.string()});
  EXPECT_EQ(r.status, 0) << r.errors;
  const std::string ripped = rip(0x2000, 0x0100, 0x0108);
  EXPECT_EQ(read(out), ripped);
  // Text behind the last newline counts as a line, so two newlines give three lines.
  const auto lines = std::count(ripped.begin(), ripped.end(), '\n') + 1;
  EXPECT_EQ(r.errors, console.text() + "Wrote " + out.string() + ": " + std::to_string(lines) + " lines.\n");
}

TEST_F(BatchRip, RefusesWhatItCannotDo) {
  const std::string out = (dir / "RIP.ASM").string();
  const struct {
    std::vector<std::string> args;
    // Only a part of the error text, looked for anywhere in what was captured.
    std::string message;
  } cases[] = {
      {{"rip", (dir / "missing.bin").string(), "--at", "2000:0100", "--end", "0108", "-o", out},
       "cannot read"},
      {{"rip", image.string(), "--load", "2000:0100", "--at", "2000:0100", "--end", "0108", "-o",
        (dir / "no" / "such" / "folder" / "RIP.ASM").string()},
       "cannot create"},
      {{"rip", image.string(), "--at", "2000:0100", "--end", "0108"}, "-o FILE is needed"},
      {{"rip", image.string(), "--at", "2000:0100", "-o", out}, "--end is needed"},
      {{"rip", image.string(), "--at", "0100", "--end", "0108", "-o", out}, "--at wants SEG:OFF"},
      {{"rip", image.string(), "--at", "2000:0200", "--end", "0100", "-o", out},
       "the end offset 0100 lies below the start offset 0200"},
  };
  for (const auto& c : cases) {
    const Run r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
  }
}

}  // namespace
}  // namespace rip_test
