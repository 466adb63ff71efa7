// The headless run as a user starts it, through the binary: the command line scripts rely on
// (exit statuses, where the screen goes, key scripts in files), what the shell writes after a
// program left a graphics mode, and characters beyond ASCII typed in a key script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/run_binary.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::BinaryRun;
using test_support::run_binary;

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override { fs::copy(MSN_DRIVE_DIR, drive_.path(), fs::copy_options::recursive); }

  BinaryRun run(const std::string& keys) {
    return run_binary({"--headless", "--drive", drive_.path().string(), "--keys", keys, "--screen", "-"});
  }

  test_support::TempFolder drive_{"headless-run"};
};

// The screen written as FILE or on standard output: 25 lines, the first lines as the prompt
// showed them.
bool is_screen(const std::string& text, const std::string& top) {
  return std::count(text.begin(), text.end(), '\n') == 25 && text.rfind(top, 0) == 0;
}

// What each status means to a script; the usage errors, each with its message, are the command
// line parser's tests.
TEST_F(HeadlessRun, TheCommandLineScriptsRelyOn) {
  // cli; jmp $: a program that never waits for a key, so the run never settles.
  drive_.write("LOOP.COM", std::string("\xFA\xEB\xFE", 3));
  drive_.write("KEYS.TXT", "echo o\nne{Enter}\r\necho two{Enter}\n\n");  // breaks only lay it out
  drive_.write("LONE.TXT", "{Enter");
  const std::string drive = drive_.path().string();
  const std::string screen_file = (drive_ / "SCREEN.TXT").string();
  const std::string echoed = "C:\\>echo hi\nhi\n";
  enum class Screen { none, standard_output, file };
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    Screen screen;
    std::string top;  // the screen's first lines
  } cases[] = {
      {"keys typed, screen on standard output",
       {"--drive", drive, "--keys", "echo hi{Enter}", "--screen", "-"},
       0,
       Screen::standard_output,
       echoed},
      {"screen into a file",
       {"--drive", drive, "--keys", "echo hi{Enter}", "--screen", screen_file},
       0,
       Screen::file,
       echoed},
      {"no screen asked for", {"--drive", drive, "--keys", "echo hi{Enter}"}, 0, Screen::none, ""},
      {"exit at the prompt ends the run",
       {"--drive", drive, "--keys", "exit{Enter}", "--screen", "-"},
       0,
       Screen::standard_output,
       "C:\\>exit\n"},
      {"keys from @FILE",
       {"--drive", drive, "--keys", "@" + (drive_ / "KEYS.TXT").string(), "--screen", "-"},
       0,
       Screen::standard_output,
       "C:\\>echo one\none\n\nC:\\>echo two\ntwo\n"},
      {"a program that never waits outlasts --timeout",
       {"--drive", drive, "--keys", "loop{Enter}", "--screen", "-", "--timeout", "0.5"},
       3,
       Screen::standard_output,
       ""},
      {"screen file that cannot be written",
       {"--drive", drive, "--keys", "echo hi{Enter}", "--screen",
        (drive_ / "NO" / "SUCH" / "S.TXT").string()},
       1,
       Screen::none,
       ""},
      {"bad key script", {"--drive", drive, "--keys", "{Nope}", "--screen", "-"}, 2, Screen::none, ""},
      {"bad key script in @FILE",
       {"--drive", drive, "--keys", "@" + (drive_ / "LONE.TXT").string()},
       2,
       Screen::none,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(screen_file);
    std::vector<std::string> arguments{"--headless"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const BinaryRun r = run_binary(arguments);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Standard output carries the screen alone; whatever went wrong is said on standard error.
    if (c.screen == Screen::standard_output) {
      EXPECT_TRUE(is_screen(r.out, c.top)) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
    if (c.screen == Screen::file) {
      EXPECT_TRUE(is_screen(drive_.read("SCREEN.TXT"), c.top)) << drive_.read("SCREEN.TXT");
    }
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err, "") << "a message";
    }
  }
}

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
