// The one parser of the binary's command lines, over a small table, and the binary's own command
// lines: --help for each command, the usage errors of the machine's options. What a headless
// run's exit statuses and key script files mean to a script: headless_run_test.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../support/run_binary.h"
#include "../support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::BinaryRun;
using test_support::run_binary;

// An option with an empty value name, such as --flag, takes no value, and the trailing true marks
// what must be given. WORD has no leading dash, so it is matched by place and not by name.
constexpr cli::CommandOption test_options[] = {
    {"WORD", "", "a word in place", true},
    {"--at", "SEG:OFF", "an option that is needed", true},
    {"--flag", "", "a flag"},
    {"-o", "FILE", "a short option"},
};
const cli::CommandTable test_command{"test", "memsnatcher test WORD --at SEG:OFF [--flag] [-o FILE]",
                                     test_options};

// The status starts at -1, so a parser that never sets it fails the checks for 0. The map stays
// empty when the parser returns nothing.
struct Outcome {
  int status = -1;
  std::map<std::string, std::string, std::less<>> given;
  std::string out;
  std::string err;
};

// Builds the argument vector that main would get: the command's name first, then the words, then a
// null pointer. The words are taken by value because the pointers in argv need writable text that
// outlives the call.
Outcome read(std::vector<std::string> words) {
  // The name has to go in before the loop below takes pointers; a later insert could move the
  // strings and leave those pointers dangling.
  words.insert(words.begin(), "test");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  Outcome outcome;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // The count leaves out the closing null: for {"x"} it is 2, and argv[2] is the null pointer.
  const auto read =
      cli::read_command_line(test_command, static_cast<int>(words.size()), argv.data(), outcome.status);
  // Both captures are ended before anything is checked, so no output of the parser leaks into the
  // test's own.
  outcome.out = ::testing::internal::GetCapturedStdout();
  outcome.err = ::testing::internal::GetCapturedStderr();
  if (read) outcome.given = read->given;
  return outcome;
}

// Covers the forms a value may take: the next word, after an equals sign, or joined to a short
// option, so -ofile gives -o the value "file". A repeated option keeps the last value, and a flag
// is entered with an empty one.
TEST(CommandLine, ReadsWordsByTheTable) {
  const struct {
    std::vector<std::string> words;
    std::map<std::string, std::string, std::less<>> given;
  } cases[] = {
      {{"x", "--at", "1:0"}, {{"WORD", "x"}, {"--at", "1:0"}}},
      // A value is taken as it is, a leading dash or nothing at all; the command judges it.
      {{"--at", "-1:0", "x"}, {{"WORD", "x"}, {"--at", "-1:0"}}},
      {{"x", "--at", ""}, {{"WORD", "x"}, {"--at", ""}}},
      {{"x", "--at=5", "-ofile", "--flag"}, {{"WORD", "x"}, {"--at", "5"}, {"-o", "file"}, {"--flag", ""}}},
      {{"x", "--at", "1", "--at", "2"}, {{"WORD", "x"}, {"--at", "2"}}},
  };
  for (const auto& c : cases) {
    const Outcome r = read(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.given, c.given) << r.err;
    // Joining the two streams lets one check prove that a successful read prints nothing.
    EXPECT_EQ(r.out + r.err, "");
  }
}

// Fixes which problem is named when several apply. With no words at all both WORD and --at are
// missing, and WORD is the one reported.
TEST(CommandLine, RefusesWithTheProblemAndTheUsage) {
  const struct {
    std::vector<std::string> words;
    std::string problem;
  } cases[] = {
      {{"--at", "1"}, "no WORD given"},
      {{"x"}, "--at is needed"},
      {{}, "no WORD given"},
      {{"x", "--at"}, "--at needs a value"},
      {{"x", "--at", "1", "-o"}, "-o needs a value"},
      {{"x", "--at", "1", "y"}, "more than one WORD given: y"},
      {{"x", "--at", "1", "--what"}, "unknown option --what"},
      // A mistyped option is named before the option it leaves missing.
      {{"x", "--a", "1"}, "unknown option --a"},
  };
  for (const auto& c : cases) {
    const Outcome r = read(c.words);
    EXPECT_EQ(r.status, cli::usage_status) << c.problem;
    EXPECT_TRUE(r.given.empty()) << c.problem;
    EXPECT_EQ(r.out, "") << c.problem;
    // The whole text is compared, so a second problem or any extra line would fail: {"x"} must
    // give the --at line, then the usage line, and no more.
    EXPECT_EQ(r.err, "memsnatcher test: " + c.problem + "\nusage: " + std::string(test_command.usage) + "\n");
  }
}

// Help wins over the needed words: --help alone ends with status 0 although WORD and --at are
// absent.
TEST(CommandLine, HelpPrintsTheUsageAndEveryOption) {
  const Outcome r = read({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix.
  EXPECT_EQ(r.out.rfind("usage: " + std::string(test_command.usage) + "\n", 0), 0u) << r.out;
  for (const cli::CommandOption& option : test_options) {
    EXPECT_NE(r.out.find(option.name), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(option.help), std::string::npos) << r.out;
  }
}

TEST(BinaryCommandLine, HelpForTheMachineAndEveryCommand) {
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"-h"},
                                             {"disasm", "--help"},
                                             {"dump", "-h"},
                                             {"find", "--help"},
                                             {"rip", "--help"},
                                             {"rip-program", "--help"}}) {
    const BinaryRun r = run_binary(words);
    // Two words mean a command and its help option, so {"dump", "-h"} expects "usage: memsnatcher
    // dump "; a single word asks the machine itself and expects no command name.
    const std::string command = words.size() == 2 ? " " + words[0] : "";
    EXPECT_EQ(r.status, 0) << words[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << words[0];
    EXPECT_EQ(r.out.rfind("usage: memsnatcher" + command + " ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
  }
}

// Provides one real folder and one plain file, so the rows can tell a path of the wrong kind from
// one that does not exist. The name "nowhere" is never created.
class MachineCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "drive");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // binary looks at it.
    std::ofstream(dir_ / "plain") << "not a folder";
  }
  std::string drive() const { return (dir_ / "drive").string(); }
  test_support::TempFolder dir_{"command-line"};
};

TEST_F(MachineCommandLine, OptionsThatDoNotGoTogetherAreAUsageError) {
  const struct {
    std::vector<std::string> words;
    std::string problem;
  } cases[] = {
      {{"--headless", "--drive", drive()}, "--headless needs --drive and --keys"},
      {{"--drive", drive(), "--keys", "ver{Enter}"}, "--keys, --screen and --timeout go with --headless"},
      {{"--headless", "--drive", drive(), "--keys", "a", "--timeout", "0"},
       "--timeout takes a positive number"},
      {{"--headless", "--drive", drive(), "--keys", "a", "--timeout", "1s"},
       "--timeout takes a positive number"},
      {{"--headless", "--drive", drive(), "--keys", "a", "--terminal"}, "--headless shows no window"},
      {{"--window", "--terminal"}, "--window and --terminal exclude each other"},
      {{"--drive"}, "--drive needs a value"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"stray"}, "unknown argument stray"},
      {{"--headless", "--drive", (dir_ / "nowhere").string(), "--keys", "a"}, "nowhere does not exist"},
      {{"--headless", "--drive", (dir_ / "plain").string(), "--keys", "a"}, "plain is not a folder"},
  };
  for (const auto& c : cases) {
    const BinaryRun r = run_binary(c.words);
    EXPECT_EQ(r.status, 2) << c.problem << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.problem;
    EXPECT_EQ(r.err.rfind("memsnatcher: ", 0), 0u) << r.err;
    // The problem is looked for anywhere in the message because the path rows have the temporary
    // folder's name in front of "nowhere does not exist".
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    // The leading newline demands that the usage starts a line of its own, after the problem.
    EXPECT_NE(r.err.find("\nusage: memsnatcher "), std::string::npos) << r.err;
  }
}

}  // namespace
