// What the batch commands and the headless run do with files they cannot use, patterns that
// find nothing or could only find false hits, and rip files that cannot be created: a message
// and status 2 for an error, never a crash, and status 1 from find when nothing was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <utility>
#include <vector>

#include "../support/run_binary.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::BinaryRun;
using test_support::run_binary;

class BatchInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test_support::TempFolder>("batch-input");
    fs::create_directories(*dir_ / "folder");
    // The start of DEMO's text, and a second "o" program further on.
    dir_->write("image.bin", "DEMO: a program for tests. Another program");
  }
  static void TearDownTestSuite() { dir_.reset(); }
  static std::string image() { return (*dir_ / "image.bin").string(); }
  static std::string path(const char* name) { return (*dir_ / name).string(); }
  static inline std::unique_ptr<test_support::TempFolder> dir_;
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

// SEG and OFF are one to four hex digits each, with the colon between them; the end offset of
// rip is one to four hex digits. Anything else is refused with the option and the text named,
// before any output: no listing from a half-read address, no rip to offset 0.
TEST_F(BatchInput, EveryCommandRefusesABadAddress) {
  const char* const bad_addresses[] = {"zz:0", "12G4:0", "12345:0", "0:12345", ":",  ":0",
                                       "0:",   "1234",   "",        "0x12:0",  " 1:0", "1:2:3"};
  const std::string output = path("bad.asm");
  for (const std::string bad : bad_addresses) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"--at", {"disasm", image(), "--at", bad}},
        {"--at", {"dump", image(), "--at", bad, "--length", "16"}},
        {"--at", {"find", image(), "--at", bad, "--length", "16", "41"}},
        {"--at", {"rip", image(), "--at", bad, "--end", "10", "-o", output}},
        {"--load", {"disasm", image(), "--load", bad, "--at", "0:0"}},
        {"--load", {"find", image(), "--load", bad, "--at", "0:0", "--length", "16", "41"}},
    };
    for (const auto& [option, command] : commands) {
      const BinaryRun r = run_binary(command);
      const std::string said = command[0] + " " + option + " \"" + bad + "\"";
      EXPECT_EQ(r.status, 2) << said << ": " << r.err;
      EXPECT_EQ(r.out, "") << said;
      EXPECT_EQ(r.err.rfind("memsnatcher " + command[0] + ": " + option + " ", 0), 0u) << said << ": " << r.err;
      EXPECT_NE(r.err.find("\"" + bad + "\""), std::string::npos) << said << ": " << r.err;
    }
  }
  for (const std::string bad : {"zz", "", "12345", "1G", "0:10"}) {
    const BinaryRun r = run_binary({"rip", image(), "--at", "0:0", "--end", bad, "-o", output});
    EXPECT_EQ(r.status, 2) << "--end \"" << bad << "\": " << r.err;
    EXPECT_EQ(r.err.rfind("memsnatcher rip: --end ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\"" + bad + "\""), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(output));
  // Upper or lower case, short or full width.
  const BinaryRun good = run_binary({"dump", image(), "--load", "f:0", "--at", "000F:0a", "--length", "1"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out.substr(0, 9), "000F:000A") << good.out;
}

// A stretch may end at FFFF:FFFF (its end one past its last byte) and not one byte later; the
// refusal names the stretch and the limit as the other messages write addresses. A count of 0 lists nothing, as a length of 0 dumps
// nothing.
TEST_F(BatchInput, StretchesEndAtTheEndOfMemory) {
  const struct {
    std::vector<std::string> command;
    int status;
    std::string err;
  } cases[] = {
      {{"dump", image(), "--at", "FFFF:FFF8", "--length", "32"},
       2,
       "memsnatcher dump: --length 32 from FFFF:FFF8 ends past FFFF:FFFF, the end of memory\n"},
      {{"dump", image(), "--at", "FFFF:FFF0", "--length", "15"}, 0, ""},
      {{"dump", image(), "--at", "FFFF:FFF0", "--length", "16"},
       2,
       "memsnatcher dump: --length 16 from FFFF:FFF0 ends past FFFF:FFFF, the end of memory\n"},
      {{"disasm", image(), "--at", "FFFF:FFF8", "--count", "0x20"},
       2,
       "memsnatcher disasm: --count 0x20 from FFFF:FFF8 ends past FFFF:FFFF, the end of memory\n"},
      {{"disasm", image(), "--at", "0:0", "--count", "0"}, 0, ""},
      {{"dump", image(), "--at", "0:0", "--length", "0"}, 0, ""},
  };
  for (const auto& c : cases) {
    const BinaryRun r = run_binary(c.command);
    EXPECT_EQ(r.status, c.status) << c.command[0] << " " << c.command[3] << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << c.command[0] << " " << c.command[3];
    if (c.status != 0 || c.command.back() == "0") {
      EXPECT_EQ(r.out, "") << r.out;
    }
  }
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
  const std::string file = test_support::read_text(output);
  const auto lines = std::count(file.begin(), file.end(), '\n') + 1;
  EXPECT_NE(r.err.find("All done.\nWrote " + output + ": " + std::to_string(lines) + " lines.\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
