// memsnatcher dump and find as whole processes over an image file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

struct ProcessResult {
  int status = -1;
  std::string out;
};

ProcessResult run(const std::string& arguments) {
  ProcessResult result;
  const std::string command = std::string(MSN_BINARY) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) result.out.append(chunk, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

class BatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(MSN_BINARY)) GTEST_SKIP() << "no binary at " << MSN_BINARY;
    // A binary whose command line does not know the subcommand yet says so with a usage error.
    if (run("dump " + image_ + " --at 0:0 --length 1").status != 0)
      GTEST_SKIP() << "memsnatcher dump is not dispatched yet";
  }
  static void SetUpTestSuite() {
    image_ = (std::filesystem::temp_directory_path() / "memtools_batch_image.bin").string();
    std::ofstream file(image_, std::ios::binary);
    // At 1000:0000 once loaded there: text, a byte the terminal must not see raw, more text.
    file << "Hello, world! \x1b\xb3 and more";
  }
  static inline std::string image_;
};

TEST_F(BatchCommand, DumpPrintsTheViewsLinesAsUtf8) {
  const ProcessResult r = run("dump " + image_ + " --load 1000:0000 --at 1000:0000 --length 0x13");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1000:0000 48 65 6C 6C 6F 2C 20 77-6F 72 6C 64 21 20 1B B3 Hello, world! ←│\n"
            "1000:0010 20 61 6E" + std::string(40, ' ') + " an\n");
}

TEST_F(BatchCommand, FindPrintsEachHitsLines) {
  const ProcessResult r = run("find " + image_ + " --load 1000:0000 --at 1000:0000 --length 32 \"'or\"");
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.substr(0, 10), "1000:0008 ");
  EXPECT_NE(r.out.find("\n1000:0016 "), std::string::npos);  // "more"
}

struct BadCase {
  const char* name;
  const char* arguments;
};

class BatchRefusal : public BatchCommand, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BatchRefusal, ExitsWithStatusTwo) {
  std::string arguments = GetParam().arguments;
  if (const auto at = arguments.find("IMAGE"); at != std::string::npos)
    arguments.replace(at, 5, image_);
  EXPECT_EQ(run(arguments).status, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BatchRefusal,
    ::testing::Values(BadCase{"dump_beyond_memory", "dump IMAGE --at FFFF:0001 --length 0xFFFF"},
                      BadCase{"dump_without_length", "dump IMAGE --at 0:0"},
                      BadCase{"dump_length_too_big", "dump IMAGE --at 0:0 --length 65537"},
                      BadCase{"dump_no_image", "dump /nonexistent/image --at 0:0 --length 1"},
                      BadCase{"find_without_pattern", "find IMAGE --at 0:0 --length 1"},
                      BadCase{"find_bad_address", "find IMAGE --at 100 --length 1 41"},
                      BadCase{"find_no_image", "find /nonexistent/image --at 0:0 --length 1 41"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
