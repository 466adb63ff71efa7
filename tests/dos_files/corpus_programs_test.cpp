// Real DOS 2.0 utilities do their job on files of drive C:: EDLIN through the FCB calls, DEBUG
// and FIND through handles and redirection. What counts is what they leave in the folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/headless.h"
#include "machine/pc.h"
#include "../support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path corpus = fs::path(MSN_CORPUS_DIR) / "msdos";

struct ProgramCase {
  const char* label;
  const char* program;  // in the corpus
  const char* as;       // its name on the drive
  const char* keys;
  const char* file;     // what the run leaves ...
  const char* expected; // ... and its bytes
};

const char* const fruit = "pear\r\napple\r\nfig\r\n";

const ProgramCase program_cases[] = {
    {"EDLIN deletes a line and saves", "v2.0_bin_EDLIN.COM", "EDLIN.COM", "edlin in.txt{Enter}2d{Enter}e{Enter}",
     "IN.TXT", "pear\r\nfig\r\n\x1A"},
    {"EDLIN keeps the old file as .BAK", "v2.0_bin_EDLIN.COM", "EDLIN.COM", "edlin in.txt{Enter}2d{Enter}e{Enter}",
     "IN.BAK", fruit},
    {"FIND writes matching lines", "v2.0_bin_FIND.EXE", "FIND.EXE", "find \"pp\" in.txt > found.txt{Enter}",
     "FOUND.TXT", "\r\n---------- in.txt\r\napple\r\n"},
    {"DEBUG loads and writes a file", "v2.0_bin_DEBUG.COM", "DEBUG.COM",
     "debug in.txt{Enter}nnew.bin{Enter}rcx{Enter}4{Enter}w{Enter}q{Enter}", "NEW.BIN", "pear"},
};

}  // namespace

TEST(CorpusPrograms, UtilitiesLeaveTheirFilesOnTheDrive) {
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  for (const auto& c : program_cases) {
    test_support::TempFolder folder{"drive"};
    fs::copy_file(corpus / c.program, folder.path() / c.as);
    folder.write("in.txt", fruit);
    auto pc = machine::boot_pc({folder.path()});
    frontend::HeadlessRun run(pc->machine());
    const auto result = run.run(c.keys);
    ASSERT_EQ(result.outcome, frontend::HeadlessOutcome::finished) << c.label << "\n" << result.screen;
    EXPECT_EQ(folder.read(c.file), c.expected) << c.label << "\n" << result.screen;
  }
}
