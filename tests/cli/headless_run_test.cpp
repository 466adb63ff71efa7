// The headless run as a user starts it, through the binary: what the shell writes after a
// program left a graphics mode, and characters beyond ASCII typed in a key script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_binary.h"

namespace {

namespace fs = std::filesystem;
using cli_test::BinaryRun;
using cli_test::run_binary;

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = fs::temp_directory_path() / ("msn-headless-run-" + std::to_string(::getpid()));
    fs::create_directories(drive_);
    fs::copy(MSN_DRIVE_DIR, drive_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  void TearDown() override { fs::remove_all(drive_); }

  BinaryRun run(const std::string& keys) {
    return run_binary({"--headless", "--drive", drive_.string(), "--keys", keys, "--screen", "-"});
  }

  fs::path drive_;
};

TEST_F(HeadlessRun, TheShellStaysReadableAfterAProgramLeftAGraphicsMode) {
  // GRAFMODE sets mode 13h (40 columns of text) and ends after a key.
  const BinaryRun r = run("grafmode{Enter}{Wait 100}x{Wait 100}cls{Enter}ver{Enter}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("C:\\>ver\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\nC:\\>"), std::string::npos) << "the next prompt\n" << r.out;
}

TEST_F(HeadlessRun, CharactersOfTheCodePageReachTheProgram) {
  // Typed as Alt and the keypad, read by the shell through DOS and shown back by echo.
  const BinaryRun r = run("echo \u00e9\u00a3\u00fc{Enter}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("C:\\>echo \u00e9\u00a3\u00fc\n\u00e9\u00a3\u00fc\n", 0), 0u) << r.out;
}

TEST_F(HeadlessRun, AKeyScriptCharacterOutsideTheCodePageIsRefused) {
  const BinaryRun r = run("echo \u20ac{Enter}");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("U+20AC is not in the PC's code page 437"), std::string::npos) << r.err;
}

TEST_F(HeadlessRun, ARipFromThePopupNamesItsHostFile) {
  // Load, DEMO, the hotkey, Rip F000:0000 up to 0010, Do it!, the file's name, then back out.
  const BinaryRun r = run(
      "memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}demo{Enter}{Wait 200}{Hotkey}"
      "{Enter}{Enter}F000{Enter}{Down}{Enter}0{Enter}{Down}{Enter}10{Enter}{Down}{Enter}RIP.ASM{Enter}");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Wrote RIP.ASM: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("ripped into " + fs::canonical(drive_ / "RIP.ASM").string() + "\n"), std::string::npos)
      << r.err;
}

}  // namespace
