// What the batch commands and the headless run do with files they cannot use, patterns that
// find nothing or could only find false hits, and rip files that cannot be created: a message
// and status 2 for an error, never a crash, and status 1 from find when nothing was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using cli_test::BinaryRun;
using cli_test::run_binary;

class BatchInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("msn-batch-input-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "folder");
    // The start of DEMO's text, and a second "o" program further on.
    std::ofstream(dir_ / "image.bin", std::ios::binary) << "DEMO: a program for tests. Another program";
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string image() { return (dir_ / "image.bin").string(); }
  static std::string path(const char* name) { return (dir_ / name).string(); }
  static inline fs::path dir_;
};

// A folder, a file that opens but cannot be read, a file that is not there.
const char* const bad_files[] = {"folder", "/proc/self/mem", "missing"};

TEST_F(BatchInput, EveryCommandRefusesAnImageItCannotRead) {
  for (const char* bad : bad_files) {
    const std::string file = bad[0] == '/' ? bad : path(bad);
    const std::vector<std::vector<std::string>> commands = {
        {"disasm", file, "--at", "0:0"},
        {"dump", file, "--at", "0:0", "--length", "16"},
        {"find", file, "--at", "0:0", "--length", "16", "41"},
        {"rip", file, "--at", "0:0", "--end", "10", "-o", path("never.asm")},
    };
    for (const auto& command : commands) {
      const BinaryRun r = run_binary(command);
      EXPECT_EQ(r.status, 2) << command[0] << " " << file << ": " << r.err;
      EXPECT_NE(r.err.find("cannot read " + file), std::string::npos) << r.err;
    }
  }
  EXPECT_FALSE(fs::exists(path("never.asm")));
}

TEST_F(BatchInput, TheHeadlessRunRefusesAKeyScriptItCannotRead) {
  for (const char* bad : bad_files) {
    const std::string file = bad[0] == '/' ? bad : path(bad);
    const BinaryRun r = run_binary({"--headless", "--drive", path("folder"), "--keys", "@" + file});
    EXPECT_EQ(r.status, 2) << file << ": " << r.err;
    EXPECT_NE(r.err.find("cannot read " + file), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "no machine ran";
  }
}

TEST_F(BatchInput, FindAnswersAsGrepDoesAndNeverWithAFalseHit) {
  const struct {
    const char* name;
    std::string pattern;
    int status;
    std::vector<std::string> hits;  // the "Hit at" lines, in order
  } cases[] = {
      {"long_pattern", "'DEMO: a program for", 0, {"Hit at 0000:0000"}},
      // Past fifteen bytes the whole pattern counts: its start alone is no hit.
      {"long_pattern_that_differs_late", "'DEMO: a program fxx", 1, {}},
      {"every_hit_named", "'program", 0, {"Hit at 0000:0008", "Hit at 0000:0023"}},
      {"nothing_found", "'nowhere", 1, {}},
      {"longer_than_the_field_holds", "'" + std::string(47, 'x'), 2, {}},
      {"no_hex_digits", "zz", 2, {}},
      {"blanks_for_commas", "41 42", 2, {}},
      {"empty_quote", "''", 2, {}},
  };
  for (const auto& c : cases) {
    const BinaryRun r = run_binary({"find", image(), "--at", "0:0", "--length", "64", c.pattern});
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    std::vector<std::string> hits;
    for (std::size_t at = 0; (at = r.out.find("Hit at ", at)) != std::string::npos; at += 7)
      hits.push_back(r.out.substr(at, 16));
    EXPECT_EQ(hits, c.hits) << c.name << "\n" << r.out;
    if (c.status == 2) {
      EXPECT_NE(r.err, "") << c.name;
    }
  }
}

TEST_F(BatchInput, FindShowsTheSyntaxWhenThePatternGivesNoBytes) {
  const BinaryRun r = run_binary({"find", image(), "--at", "0:0", "--length", "64", "41 42"});
  EXPECT_NE(r.err.find("41,42,'abc',0D"), std::string::npos) << r.err;
}

TEST_F(BatchInput, RipChecksItsFileBeforeRipping) {
  for (const std::string& output : {path("no/such/folder/X.ASM"), path("folder")}) {
    const BinaryRun r = run_binary({"rip", image(), "--at", "0:0", "--end", "10", "-o", output});
    EXPECT_EQ(r.status, 2) << output;
    EXPECT_NE(r.err.find("cannot create " + output), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Starting to rip"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("All done."), std::string::npos) << r.err;
  }
}

TEST_F(BatchInput, RipNamesTheFileItWroteAndItsLines) {
  const std::string output = path("OUT.ASM");
  const BinaryRun r = run_binary({"rip", image(), "--at", "0:0", "--end", "4", "-o", output});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string file = cli_test::read_text(output);
  const auto lines = std::count(file.begin(), file.end(), '\n') + 1;
  EXPECT_NE(r.err.find("All done.\nWrote " + output + ": " + std::to_string(lines) + " lines.\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
