// scripts/run, as the README starts it: with everything built it says nothing of the build and
// hands over to the binary at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

TEST(RunScript, AStartAfterTheFirstIsQuiet) {
  const fs::path source = MSN_SOURCE_DIR;
  // The script builds build/; from any other build folder (the sanitizers' one) it would build a
  // second tree.
  if (fs::weakly_canonical(fs::path(MSN_BINARY).parent_path()) != fs::weakly_canonical(source / "build"))
    GTEST_SKIP() << "the tests are not those of build/";
  const std::string command = (source / "scripts" / "run").string() + " --help 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // The binary's usage and nothing before it: no configure or make lines.
  EXPECT_EQ(out.rfind("usage: memsnatcher", 0), 0u) << out;
}

}  // namespace
