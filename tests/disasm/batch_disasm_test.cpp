// memsnatcher disasm: listing lines of an image without paging, and the shared helpers of the
// batch commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/batch_disasm.h"
#include "cli/batch_image.h"

namespace {

struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};

// The command's own name goes into argv[0] before the pointers are taken, since the insertion
// moves the strings. words belongs to this call, which keeps the data() pointers valid and
// writable while the command runs.
CommandRun run_disasm(std::vector<std::string> words) {
  words.insert(words.begin(), "disasm");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  CommandRun r;
  r.status = cli::batch_disasm(static_cast<int>(argv.size()), argv.data());
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

class BatchDisasm : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing one file.
    image = (std::filesystem::temp_directory_path() /
             ("msn_disasm_" + std::to_string(::getpid()) + ".bin"))
                .string();
    // mov ax,1234h / int 21h / jmp back to the start / ret
    const std::vector<unsigned char> code = {0xB8, 0x34, 0x12, 0xCD, 0x21, 0xEB, 0xF9, 0xC3};
    // The stream is a temporary, closed at the end of this statement, so the bytes are written out
    // before a test runs the command.
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
  }
  void TearDown() override { std::filesystem::remove(image); }
  std::string image;
};

TEST_F(BatchDisasm, ListsTheCodeViewsLinesWithoutPaging) {
  const CommandRun r = run_disasm({image, "--load", "0800:0100", "--at", "0800:0100", "--count", "4"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The jump ends at 0107h and its F9h is -7, which gives the target 0100h. Lines are padded with
  // spaces, and the comparison includes them.
  EXPECT_EQ(r.out,
            "0800:0100 B83412         mov     ax,01234h           \n"
            "0800:0103 CD21           int     021h                \n"
            "0800:0105 EBF9           jmp     0100                \n"
            "0800:0107 C3             ret                         \n");
  EXPECT_EQ(r.err, "");
}

TEST_F(BatchDisasm, ImageDefaultsToAddressZeroAndCountZeroListsNothing) {
  // With no --load the image stands at 0000:0000, so --at 0:0 finds its first byte.
  const CommandRun one = run_disasm({image, "--at", "0:0", "--count", "1"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, "0000:0000 B83412         mov     ax,01234h           \n");
  const CommandRun none = run_disasm({image, "--at", "0:0", "--count", "0"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

TEST_F(BatchDisasm, StretchAcrossTheSegmentEndStartsNormalised) {
  // 1000:FFF8 is linear 1FFF8h, the same byte as 1FFF:0008. Only eight bytes remain up to offset
  // FFFFh, too few for sixteen instructions, so the listing starts from the higher segment with a
  // small offset. The three-byte mov then puts the int at 000Bh.
  const CommandRun r = run_disasm({image, "--load", "1000:FFF8", "--at", "1000:FFF8", "--count", "0x10"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 10), "1FFF:0008 ");
  EXPECT_NE(r.out.find("1FFF:000B CD21"), std::string::npos);
}

TEST_F(BatchDisasm, Errors) {
  struct Case {
    std::vector<std::string> words;
    const char* message;
  };
  // Every case must end with status 2 and nothing on standard output. 65535 is accepted as a
  // number and fails only on where the stretch ends, while 70000 is already refused as a number.
  const Case cases[] = {
      {{"--at", "0:0"}, "no IMAGE given"},
      {{image}, "--at is needed"},
      {{image, "--at", "100"}, "--at wants SEG:OFF"},
      {{image, "--at", "0:0", "--count", "ten"}, "--count wants a number"},
      {{image, "--at", "0:0", "--count", "70000"}, "--count wants a number"},
      {{image, "--at", "0:0", "--width", "3"}, "unknown option --width"},
      {{image, "--at", "FFFF:0001", "--count", "65535"}, "--count 65535 from FFFF:0001 ends past FFFF:FFFF"},
      {{"/nonexistent/image.bin", "--at", "0:0"}, "cannot read /nonexistent/image.bin"},
  };
  for (const Case& c : cases) {
    const CommandRun r = run_disasm(c.words);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(BatchDisasm, ImageMustFitBelowTheEndOfMemory) {
  // 128 KB: it fills memory exactly from F000:0000 and is one paragraph too long from F000:0010.
  std::ofstream(image, std::ios::binary | std::ios::trunc) << std::string(0x20000, '\x90');
  // F0000h plus 20000h is 110000h, the end of memory; a load 10h higher would end at 110010h.
  EXPECT_EQ(run_disasm({image, "--load", "F000:0000", "--at", "F000:0", "--count", "1"}).status, 0);
  const CommandRun r = run_disasm({image, "--load", "F000:0010", "--at", "F000:0"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("does not fit in memory at F000:0010"), std::string::npos) << r.err;
}

TEST(BatchImage, CountsAreDecimalUnlessWrittenWith0x) {
  EXPECT_EQ(cli::parse_count("16"), 16u);
  EXPECT_EQ(cli::parse_count("0x10"), 16u);
  // A leading zero does not mean octal.
  EXPECT_EQ(cli::parse_count("010"), 10u);
  EXPECT_EQ(cli::parse_count("1f"), std::nullopt);
  EXPECT_EQ(cli::parse_count(""), std::nullopt);
  EXPECT_EQ(cli::parse_count("0x"), std::nullopt);
  EXPECT_EQ(cli::parse_count("99999999999"), std::nullopt);
  EXPECT_EQ(cli::parse_count("0xFFFFFFFF"), 0xFFFFFFFFu);
  // The value sets the limit, not the number of digits: eleven digits here still make 16, while
  // 100000000h is one more than 32 bits can hold.
  EXPECT_EQ(cli::parse_count("0x00000000010"), 16u);
  EXPECT_EQ(cli::parse_count("0x100000000"), std::nullopt);
  // No blanks in a number on the command line, as in SEG:OFF.
  EXPECT_EQ(cli::parse_count(" 16"), std::nullopt);
  EXPECT_EQ(cli::parse_count("0x 10"), std::nullopt);
  EXPECT_EQ(cli::parse_count("16 "), std::nullopt);
}

TEST(BatchImage, FarAddressNeedsItsColon) {
  // Both halves are hexadecimal without a prefix, in either letter case, and may be shorter than
  // four digits.
  EXPECT_EQ(cli::parse_far_address("b800:0"), (platform::FarAddress{0xB800, 0}));
  EXPECT_EQ(cli::parse_far_address("f:FfFf"), (platform::FarAddress{0xF, 0xFFFF}));
  EXPECT_EQ(cli::parse_far_address(":5"), std::nullopt);
  EXPECT_EQ(cli::parse_far_address("1234"), std::nullopt);
}

}  // namespace
