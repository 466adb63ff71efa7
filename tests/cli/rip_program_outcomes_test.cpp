// What rip-program tells the user about its run beyond the report: a run cut off by the timeout
// or ended while the program waits for a key (the file is still written, and says so), and
// problems found before the run starts, with where they lie in what the user wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/run_binary.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::run_binary;

class RipProgramOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "LOOP.COM", std::ios::binary) << "\xEB\xFE";                  // jmp $
    std::ofstream(dir_ / "KEY.COM", std::ios::binary) << "\xB4\x08\xCD\x21\xCD\x20";  // read a key, end
    // A snapshot's size (1 MiB + 64 KiB), taken without the record: no SNAP0000.MAP beside it.
    std::ofstream(dir_ / "SNAP0000.BIN", std::ios::binary) << std::string((1 << 20) + (1 << 16), '\0');
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  test_support::TempFolder dir_{"rip-program-outcomes"};
};

TEST_F(RipProgramOutcomes, ARunThatEndsBeforeTheProgramIsSaidSoAndStillWritten) {
  const struct {
    std::vector<std::string> words;
    int status;
    std::string said;     // on standard error, and in the file's header; empty: nothing
    std::string cut_off;  // said in front of it on standard error
  } cases[] = {
      {{path("LOOP.COM"), "--timeout", "0.5"}, 3, "still running", "timed out after 0.5 s of wall time; "},
      {{path("KEY.COM")}, 3, "waiting for a key", ""},
      {{path("KEY.COM"), "--keys", "x"}, 0, "", ""},
  };
  for (const auto& c : cases) {
    const std::string out = path("OUT.ASM");
    fs::remove(out);
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "rip-program");
    words.insert(words.end(), {"-o", out});
    const test_support::BinaryRun r = run_binary(words);
    EXPECT_EQ(r.status, c.status) << c.words[0] << ": " << r.err;
    EXPECT_NE(r.out.find("OUT.ASM: "), std::string::npos) << r.out;
    const std::string text = read_text(out);
    EXPECT_NE(text.find("\r\nENTRY:"), std::string::npos) << text;
    if (c.said.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(text.find("; Note:"), std::string::npos) << text;
      continue;
    }
    const std::string note = "the run ended while the program was " + c.said + ":";
    EXPECT_NE(r.err.find(c.cut_off + note + " code it never reached is data"), std::string::npos) << r.err;
    EXPECT_NE(text.find("; Note: " + note + "\r\n;   code it never reached is data."), std::string::npos)
        << text;
  }
}

// Each is refused before the machine runs (LOOP.COM would run until its timeout) and makes no file.
TEST_F(RipProgramOutcomes, ProblemsAreFoundBeforeTheRunAndToldInTheUsersTerms) {
  const std::string out = path("OUT.ASM");
  const struct {
    std::vector<std::string> words;
    std::string said;
  } cases[] = {
      {{path("LOOP.COM"), "--timeout", "30", "-o", path("nowhere/F.ASM")},
       "cannot create " + path("nowhere/F.ASM") + ": No such file or directory"},
      {{path("LOOP.COM"), "--timeout", "30", "--keys", "ab{Bad}", "-o", out}, "--keys: key script, character 4: unknown key {Bad}"},
      {{path("LOOP.COM"), "--timeout", "30", "--args", "x {Bad}", "-o", out}, "--args: key script, character 4: unknown key {Bad}"},
      {{path("LOOP.COM"), "--timeout", "soon", "-o", out}, "--timeout takes a positive number of seconds"},
      {{"--snapshot", path("SNAP0000.BIN"), "--map", path("SNAP0000.MAP"), "--block", "1000", "-o", out},
       "the map is written only while the record is on: --record or Ctrl+^"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.words;
    words.insert(words.begin(), "rip-program");
    const test_support::BinaryRun r = run_binary(words);
    EXPECT_EQ(r.status, 2) << c.said << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("timed out"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.said;
  }
}

}  // namespace
