// memsnatcher dump and find over an image file: the commands themselves, and the binary once its
// command line dispatches them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_binary.h"
#include "../support/temp_folder.h"
#include "cli/batch_dump.h"
#include "cli/batch_find.h"

namespace {

// Runs the dump and find commands on a small image file and checks their exit status and printed
// text. Most tests call the command functions in this process through run_command, which turns a
// line of words into argc and argv and captures the output. The last test gives the same words to
// the real binary and expects identical output, so the in-process results also hold for its
// command line.
struct ProcessResult {
  int status = -1;
  std::string out;
};

// Runs the command in this process, with its standard output captured.
ProcessResult run_command(const std::string& arguments) {
  // Words are cut at blanks before quotes are looked at, so no argument, the image path included,
  // may contain one.
  std::istringstream words(arguments);
  std::vector<std::string> storage;
  for (std::string word; words >> word;) {
    // Removes one pair of double quotes, as a shell would: "'or" arrives as 'or.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
      word = word.substr(1, word.size() - 2);
    storage.push_back(word);
  }
  // Pointers are taken only once storage is complete, because a later push_back could move the
  // strings and leave them dangling.
  std::vector<char*> argv;
  for (auto& word : storage) argv.push_back(word.data());
  // argv ends in a null pointer as it does for main; argc does not count it.
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());
  ProcessResult result;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The command's own name is argv[0]. Whatever is not dump goes to find.
  result.status = storage.at(0) == "dump" ? cli::batch_dump(argc, argv.data())
                                          : cli::batch_find(argc, argv.data());
  // Both captures have to be ended; the error text is dropped, so refusals do not clutter the test
  // log.
  result.out = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  return result;
}

class BatchCommand : public ::testing::Test {
 protected:
  // Runs once per suite. BatchRefusal inherits it and the static members, so the folder is made
  // anew for that suite after the reset below.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test_support::TempFolder>("memtools-batch");
    // At 1000:0000 once loaded there: text, a byte the terminal must not see raw, more text.
    folder_->write("image.bin", "Hello, world! \x1b\xb3 and more");
    image_ = (*folder_ / "image.bin").string();
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static inline std::unique_ptr<test_support::TempFolder> folder_;
  static inline std::string image_;
};

TEST_F(BatchCommand, DumpPrintsTheViewsLinesAsUtf8) {
  // 0x13 is 19 bytes: a full line of 16, then three. Bytes 1B and B3 come out as the printable
  // characters ← and │.
  const ProcessResult r = run_command("dump " + image_ + " --load 1000:0000 --at 1000:0000 --length 0x13");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "1000:0000 48 65 6C 6C 6F 2C 20 77-6F 72 6C 64 21 20 1B B3 Hello, world! ←│\n"
            "1000:0010 20 61 6E" + std::string(40, ' ') + " an\n");
}

TEST_F(BatchCommand, FindPrintsEachHitsLines) {
  const ProcessResult r = run_command("find " + image_ + " --load 1000:0000 --at 1000:0000 --length 32 \"'or\"");
  EXPECT_EQ(r.status, 0);
  // 27 characters are the 17 of the hit line with its line end and the 10 of the first address.
  // "or" in "world" is at offset 8.
  ASSERT_EQ(r.out.substr(0, 27), "Hit at 1000:0008\n1000:0008 ");
  EXPECT_NE(r.out.find("\nHit at 1000:0016\n1000:0016 "), std::string::npos);  // "more"
}

struct BadCase {
  const char* name;
  const char* arguments;
};

class BatchRefusal : public BatchCommand, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BatchRefusal, ExitsWithStatusTwo) {
  std::string arguments = GetParam().arguments;
  // The path is known only at run time, so the cases carry the word IMAGE in its place.
  if (const auto at = arguments.find("IMAGE"); at != std::string::npos)
    arguments.replace(at, 5, image_);
  EXPECT_EQ(run_command(arguments).status, 2);
}

// 65537 is one more than the 65536 bytes of a segment, and the address 100 lacks its colon.
INSTANTIATE_TEST_SUITE_P(
    Arguments, BatchRefusal,
    ::testing::Values(BadCase{"dump_beyond_memory", "dump IMAGE --at FFFF:0001 --length 0xFFFF"},
                      BadCase{"dump_without_length", "dump IMAGE --at 0:0"},
                      BadCase{"dump_length_too_big", "dump IMAGE --at 0:0 --length 65537"},
                      BadCase{"dump_no_image", "dump /nonexistent/image --at 0:0 --length 1"},
                      BadCase{"find_without_pattern", "find IMAGE --at 0:0 --length 1"},
                      BadCase{"find_bad_address", "find IMAGE --at 100 --length 1 41"},
                      BadCase{"find_no_image", "find /nonexistent/image --at 0:0 --length 1 41"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(BatchCommand, TheBinaryRunsBothCommands) {
  // The same words to the binary (no shell between) and to the command in this process.
  for (const char* command : {"dump --load 1000:0000 --at 1000:0000 --length 0x13",
                              "find --load 1000:0000 --at 1000:0000 --length 32 'or"}) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    // The path goes second, right after the command's name.
    words.insert(words.begin() + 1, image_);
    std::string arguments = words[0];
    for (std::size_t i = 1; i < words.size(); ++i) arguments += " " + words[i];
    const std::string out = test_support::run_binary(words).out;
    // Without this, two empty outputs would count as equal.
    EXPECT_NE(out, "") << command;
    EXPECT_EQ(out, run_command(arguments).out) << command;
  }
  EXPECT_EQ(test_support::run_binary({"dump", image_, "--at", "FFFF:0001", "--length", "0xFFFF"}).status, 2);
}

}  // namespace
