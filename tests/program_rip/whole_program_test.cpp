// Whole programs of the corpus ripped from a recorded run: the source assembled again in the
// machine (MASM 5.10, LINK, EXE2BIN) gives the program byte for byte, and the same source with
// 16 bytes put in front of the code, assembled and run with the same keys, shows the same screen
// and leaves the same files: every reference to the program became a label.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../ripper/machine_assembler.h"
#include "cli/batch_rip_program.h"
#include "frontend/headless.h"
#include "machine/pc.h"

namespace {

namespace fs = std::filesystem;
using rip_test::read_text;

struct WholeProgram {
  const char* corpus_name;
  const char* args;  // typed after the program's name
  const char* keys;  // typed once it has started
  // Why its moved build does not yet behave as the program does; none when it does.
  const char* moved_fault = nullptr;
  // It shows the segment of a program it loads just past its own end, which a build 16 bytes
  // longer puts one paragraph higher: the moved run's screen may show that segment one higher.
  bool shows_segment_past_its_end = false;
};

const std::map<std::string, std::string> drive_files = {
    {"IN.TXT", "pear\r\napple\r\nfig\r\n"},
    {"LONG.TXT", [] {
       std::string s;
       for (int i = 1; i <= 40; ++i) s += "line " + std::to_string(i) + "\r\n";
       return s;
     }()},
};

const WholeProgram programs[] = {
    {"v1.25_bin_EDLIN.COM", "IN.TXT", "1,3l{Enter}2d{Enter}1i{Enter}plum{Enter}{Press Ctrl+C}e{Enter}"},
    {"v1.25_bin_DEBUG.COM", "IN.TXT", "rcx{Enter}6{Enter}nNEW.TXT{Enter}w{Enter}q{Enter}"},
    {"v2.0_bin_CHKDSK.COM", "", ""},
    {"v1.25_bin_CHKDSK.COM", "", ""},
    {"v2.0_bin_MORE.COM", "< LONG.TXT", "{Wait 500} {Wait 500}"},
    {"v2.0_bin_EDLIN.COM", "IN.TXT", "1,3l{Enter}2d{Enter}1i{Enter}plum{Enter}{Press Ctrl+C}e{Enter}"},
    {"v2.0_bin_DEBUG.COM", "IN.TXT",
     "u 100 L8{Enter}e 100 'kiwi'{Enter}nNEW.TXT{Enter}rcx{Enter}6{Enter}w{Enter}"
     "a 200{Enter}mov ax,1234{Enter}{Enter}u 200 L3{Enter}q{Enter}", nullptr, true},
};

class Drive {
 public:
  explicit Drive(const std::string& tag)
      : path_(fs::temp_directory_path() / ("msn-whole-" + tag + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const auto& [name, text] : drive_files) std::ofstream(path_ / name, std::ios::binary) << text;
  }
  ~Drive() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  // Every file but the program, with its bytes.
  std::map<std::string, std::string> files(const std::string& program) const {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(path_))
      if (e.path().filename() != program) all[e.path().filename().string()] = read_text(e.path());
    return all;
  }

 private:
  fs::path path_;
};

struct RunResult {
  std::string screen;
  std::map<std::string, std::string> files;
};

// The program as NAME.COM on a fresh drive, started with its arguments and typed its keys.
RunResult run_program(const std::string& name, const std::string& bytes, const WholeProgram& p,
                      const std::string& tag) {
  Drive drive(tag);
  std::ofstream(drive.path() / name, std::ios::binary) << bytes;
  auto pc = machine::boot_pc({drive.path()});
  frontend::HeadlessRun run(pc->machine());
  const std::string stem = name.substr(0, name.find('.'));
  const auto result = run.run(stem + " " + p.args + "{Enter}" + p.keys, std::chrono::seconds(60));
  return {result.screen, drive.files(name)};
}

std::string dos_name(const std::string& corpus_name) {
  return corpus_name.substr(corpus_name.rfind('_') + 1);
}

// Where two builds part, as the offset in the program and the bytes there; empty when equal.
std::string first_difference(const std::string& built, const std::string& original) {
  if (built == original) return "";
  std::size_t i = 0;
  while (i < built.size() && i < original.size() && built[i] == original[i]) ++i;
  char s[96];
  std::snprintf(s, sizeof s, "sizes %zu and %zu, first difference at %04zXh: %02X against %02X",
                built.size(), original.size(), i + 0x100,
                i < built.size() ? static_cast<unsigned char>(built[i]) : 0u,
                i < original.size() ? static_cast<unsigned char>(original[i]) : 0u);
  return s;
}

// The moved run's screen with every four-digit hex number that is one more than the number at
// the same place on the original's screen put back to that number.
std::string segments_lowered(std::string moved, const std::string& original) {
  auto hex = [](const std::string& s, std::size_t at) {
    return at < s.size() && std::isxdigit(static_cast<unsigned char>(s[at]));
  };
  auto hex_word = [&](const std::string& s, std::size_t at) -> std::optional<unsigned long> {
    if ((at > 0 && hex(s, at - 1)) || hex(s, at + 4)) return std::nullopt;
    for (std::size_t i = at; i < at + 4; ++i)
      if (!hex(s, i)) return std::nullopt;
    return std::stoul(s.substr(at, 4), nullptr, 16);
  };
  if (moved.size() != original.size()) return moved;
  for (std::size_t at = 0; at + 4 <= moved.size(); ++at) {
    const auto m = hex_word(moved, at);
    const auto o = hex_word(original, at);
    if (m && o && *m == *o + 1) moved.replace(at, 4, original, at, 4);
  }
  return moved;
}

class WholeProgramRip : public ::testing::TestWithParam<WholeProgram> {};

TEST_P(WholeProgramRip, RebuildsItselfAndStillRunsWhenMoved) {
  const WholeProgram& p = GetParam();
  const fs::path original = fs::path(MSN_CORPUS_DIR) / "msdos" / p.corpus_name;
  if (!fs::exists(original)) GTEST_SKIP() << "no corpus at " << original;
  std::string why;
  rip_test::MachineAssembler* assembler = rip_test::MachineAssembler::shared(why);
  if (assembler == nullptr) GTEST_SKIP() << why;

  Drive files("files");
  const fs::path source = files.path() / "RIPPED.ASM";
  std::vector<std::string> words = {"rip-program", original.string(), "--drive", files.path().string(),
                                    "--args", p.args, "--keys", p.keys, "-o", source.string()};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  ASSERT_EQ(cli::batch_rip_program(static_cast<int>(argv.size()), argv.data()), 0);
  const std::string text = read_text(source);
  ASSERT_NE(text.find("references left numeric"), std::string::npos);

  const std::string bytes = read_text(original);
  const rip_test::Assembly rebuilt = assembler->assemble(text);
  ASSERT_TRUE(rebuilt.clean()) << rebuilt.masm_output;
  if (const char* keep = std::getenv("MSN_KEEP_REBUILT")) {
    std::ofstream(fs::path(keep) / (dos_name(p.corpus_name) + ".BIN"), std::ios::binary)
        << std::string(rebuilt.code.begin(), rebuilt.code.end());
    std::ofstream(fs::path(keep) / (dos_name(p.corpus_name) + ".LST"), std::ios::binary) << rebuilt.listing;
    std::ofstream(fs::path(keep) / (dos_name(p.corpus_name) + ".ASM"), std::ios::binary) << text;
  }
  EXPECT_EQ(first_difference(std::string(rebuilt.code.begin(), rebuilt.code.end()), bytes), "");

  if (p.moved_fault != nullptr) GTEST_SKIP() << "the moved build: " << p.moved_fault;
  // The padding runs as no-ops in front of the entry point.
  const std::string org = "\r\nENTRY:\r\n";
  std::string moved_text = text;
  const std::size_t at = moved_text.find(org);
  ASSERT_NE(at, std::string::npos);
  moved_text.insert(at + org.size(), "               db      16 dup (090h)\r\n");
  const rip_test::Assembly moved = assembler->assemble(moved_text);
  ASSERT_TRUE(moved.clean()) << moved.masm_output;
  ASSERT_EQ(moved.code.size(), bytes.size() + 16);

  const std::string name = dos_name(p.corpus_name);
  const RunResult before = run_program(name, bytes, p, "before");
  const RunResult after = run_program(name, std::string(moved.code.begin(), moved.code.end()), p, "after");
  EXPECT_EQ(p.shows_segment_past_its_end ? segments_lowered(after.screen, before.screen) : after.screen,
            before.screen);
  EXPECT_EQ(after.files, before.files);
}

INSTANTIATE_TEST_SUITE_P(Corpus, WholeProgramRip, ::testing::ValuesIn(programs),
                         [](const auto& test) {
                           std::string n = test.param.corpus_name;
                           n = n.substr(0, n.rfind('.'));
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
