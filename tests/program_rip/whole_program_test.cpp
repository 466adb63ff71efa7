// Whole programs of the corpus ripped from a recorded run: the source assembled again in the
// machine (MASM 5.10, LINK, and EXE2BIN for a .COM) gives the program byte for byte, and the same
// source with 16 bytes put in front of the code, assembled and run with the same keys, shows the
// same screen and leaves the same files: every reference to the program became a label, every
// relocated word a segment.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
#include "exe_linker.h"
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
  // An .EXE: the corpus LINK that rebuilds it, and the header fields its rebuild still differs
  // in (everything the loader sees besides is the same), with why; "" when the file is identical.
  const char* link = nullptr;
  const char* header_differs = "";
  // EXEMOD's options that set the original's memory fields after LINK, if any.
  const char* exemod = nullptr;
};

// A program for EXE2BIN to turn into a .COM, as LINK writes one: a 512-byte header, no
// relocations, entry at 0:100h, "mov ah,4Ch / int 21h" behind 100h bytes of nothing.
std::string small_exe() {
  std::string h(512, '\0');
  const std::string module = std::string(0x100, '\0') + "\xB4\x4C\xCD\x21";
  h[0] = 'M', h[1] = 'Z';
  h[2] = static_cast<char>(module.size() & 0xFF), h[3] = static_cast<char>(module.size() >> 8);  // last page
  h[4] = 2;                                // pages
  h[8] = 0x20;                             // header paragraphs
  h[0x0C] = h[0x0D] = '\xFF';             // maxalloc
  h[0x15] = 1;                             // IP 100h
  h[0x18] = 0x1C;                          // the (empty) relocation table
  return h + module;
}

const std::map<std::string, std::string> drive_files = {
    {"IN.TXT", "pear\r\napple\r\nfig\r\n"},
    {"LONG.TXT", [] {
       std::string s;
       for (int i = 1; i <= 40; ++i) s += "line " + std::to_string(i) + "\r\n";
       return s;
     }()},
    {"SMALL.EXE", small_exe()},
};

constexpr const char* link_1 = "v1.25_bin_LINK.EXE";
constexpr const char* link_2 = "v2.0_bin_LINK.EXE";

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
    {"v2.0_bin_FIND.EXE", "/V /N \"pe\" IN.TXT LONG.TXT", "", nullptr, false, link_2},
    {"v2.0_bin_SORT.EXE", "/R < IN.TXT > OUT.TXT", "", nullptr, false, link_2,
     // Its memory was set to one paragraph after it was linked (its checksum is LINK's, from
     // before), and its file ends 2 bytes short of the size its header gives: no LINK writes that.
     "last page bytes", "/MIN 1 /MAX 1"},
    {"v2.0_bin_EXE2BIN.EXE", "SMALL.EXE SMALL.COM", "", nullptr, false, link_2},
    {"v1.25_bin_EXE2BIN.EXE", "SMALL.EXE SMALL.COM", "", nullptr, false, link_1},
    {"v2.0_bin_FC.EXE", "IN.TXT LONG.TXT", "", nullptr, false, link_2},
    {"v2.0_bin_CREF.EXE", "IN.TXT;", "",
     "its code lies in ten segments besides the one it starts in, and reaches its data through a DS "
     "that spans several segments (a group): that code is written as data and those offsets as "
     "numbers, which a build 16 bytes longer moves",
     false, link_1},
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

// An .EXE file as the loader reads it.
struct ExeFile {
  std::string header;  // up to the load module
  std::string module;
  std::string tail;                        // behind the module
  std::vector<std::uint32_t> relocations;  // in the table's order, as module offsets
  std::uint16_t word(std::size_t at) const {
    return at + 1 < header.size()
               ? static_cast<std::uint16_t>(static_cast<unsigned char>(header[at]) |
                                            static_cast<unsigned char>(header[at + 1]) << 8)
               : 0;
  }
};

ExeFile exe_file(const std::string& file) {
  ExeFile e;
  e.header = file.substr(0, 0x1C);
  const std::size_t header_bytes = std::size_t{e.word(0x08)} * 16;
  std::size_t end = std::size_t{e.word(0x04)} * 512;
  if (e.word(0x02) != 0) end -= 512 - e.word(0x02);
  e.header = file.substr(0, header_bytes);
  if (header_bytes <= file.size())
    e.module = file.substr(header_bytes, std::min(end, file.size()) - header_bytes);
  if (end < file.size()) e.tail = file.substr(end);
  for (std::size_t i = 0; i < e.word(0x06); ++i) {
    const std::size_t at = e.word(0x18) + 4 * i;
    e.relocations.push_back(std::uint32_t{e.word(at + 2)} * 16 + e.word(at));
  }
  return e;
}

// The header fields in which two .EXE files differ, by name; "" when the files are the same.
std::string header_differences(const std::string& built, const std::string& original) {
  static const std::pair<std::size_t, const char*> fields[] = {
      {0x02, "last page bytes"}, {0x04, "pages"},     {0x06, "relocations"}, {0x08, "header paragraphs"},
      {0x0A, "minalloc"},        {0x0C, "maxalloc"},  {0x0E, "SS"},          {0x10, "SP"},
      {0x12, "checksum"},        {0x14, "IP"},        {0x16, "CS"},          {0x18, "relocation table"},
      {0x1A, "overlay"},         {0x1C, "word 1Ch"}};
  const ExeFile b = exe_file(built), o = exe_file(original);
  std::string differs;
  auto add = [&](const char* name) { differs += (differs.empty() ? "" : ", ") + std::string(name); };
  for (const auto& [at, name] : fields)
    if (b.word(at) != o.word(at)) add(name);
  if (b.relocations != o.relocations) add("relocation order");
  if (b.tail != o.tail) add("bytes behind the module");
  if (differs.empty() && built != original) add("other header bytes");
  return differs;
}

// What the loader makes of an .EXE besides its memory: module, relocations, entry and stack.
std::string loader_differences(const std::string& built, const std::string& original) {
  const ExeFile b = exe_file(built), o = exe_file(original);
  std::string differs = first_difference(b.module, o.module);
  std::vector<std::uint32_t> br = b.relocations, orr = o.relocations;
  std::sort(br.begin(), br.end());
  std::sort(orr.begin(), orr.end());
  if (br != orr) differs += " relocations";
  for (const std::size_t at : {0x0E, 0x10, 0x14, 0x16})
    if (b.word(at) != o.word(at)) differs += " entry or stack";
  return differs;
}

// The program linked by `link` where LINK 2.0 ran when it was built: that LINK writes at 1Ch a
// word that follows the segment it was loaded at, so a spacer in front puts it where the
// original's word says (found from one link, as the machine's own layout moves it).
rip_test::LinkedExe link_like(const std::string& text, const WholeProgram& p, const std::string& original) {
  if (std::string_view(p.link) != "v2.0_bin_LINK.EXE") return rip_test::link_exe(text, p.link, 0, p.exemod);
  constexpr std::uint16_t probe = 0x100;
  rip_test::LinkedExe built = rip_test::link_exe(text, p.link, probe, p.exemod);
  if (!built.clean()) return built;
  const int spacer = probe + exe_file(original).word(0x1C) - exe_file(built.file).word(0x1C);
  if (spacer == probe || spacer < 0x10 || spacer > 0x8000) return built;
  return rip_test::link_exe(text, p.link, static_cast<std::uint16_t>(spacer), p.exemod);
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
  // 3: the keys ran out while the program still waited for more (EDLIN stays in insert mode
  // after Ctrl+C); the file is written all the same, and its header says so.
  const int status = cli::batch_rip_program(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(status == 0 || status == 3) << status;
  const std::string text = read_text(source);
  EXPECT_EQ(status == 3, text.find("; Note: the run ended while") != std::string::npos);
  ASSERT_NE(text.find(" left numeric"), std::string::npos);

  const std::string bytes = read_text(original);
  const std::string name = dos_name(p.corpus_name);
  if (p.link != nullptr) {
    const rip_test::LinkedExe rebuilt = link_like(text, p, bytes);
    ASSERT_TRUE(rebuilt.clean()) << rebuilt.masm_output;
    EXPECT_EQ(header_differences(rebuilt.file, bytes), p.header_differs);
    EXPECT_EQ(loader_differences(rebuilt.file, bytes), "");
    if (p.moved_fault != nullptr) GTEST_SKIP() << "the moved build: " << p.moved_fault;
    // The padding goes at the start of the code segment: behind its ASSUME.
    const std::string assume = "\tASSUME\tCS:CODE,";
    std::string moved_text = text;
    const std::size_t at = moved_text.find(assume);
    ASSERT_NE(at, std::string::npos);
    moved_text.insert(moved_text.find("\r\n", at) + 2, "               db      16 dup (090h)\r\n");
    const rip_test::LinkedExe moved = rip_test::link_exe(moved_text, p.link, 0, p.exemod);
    ASSERT_TRUE(moved.clean()) << moved.masm_output;
    ASSERT_EQ(exe_file(moved.file).module.size(), exe_file(bytes).module.size() + 16);
    const RunResult before = run_program(name, bytes, p, "before");
    const RunResult after = run_program(name, moved.file, p, "after");
    EXPECT_EQ(after.screen, before.screen);
    EXPECT_EQ(after.files, before.files);
    return;
  }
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
