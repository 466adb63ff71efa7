// Rips of the real programs of the corpus, each assembled again by MASM in the machine and
// checked line by line (tests/ripper/rip_verifier.h):
//   com  every .COM loaded at 1000:0100, ripped from 0100 to its end;
//   sub  every .COM ripped for 100h bytes at each of the first three places it calls: the
//        distinct targets of direct near calls inside the program, in the order a walk from
//        0100 meets them;
//   more as sub, at the fourth to the twelfth of those places;
//   exe  every .EXE loaded by the machine's DOS loader (relocated) behind a PSP at 1000,
//        ripped from its entry CS:IP for 600h bytes;
//   long as exe, for 1800h bytes.
// A rip that does not hold fails, unless the list below names it with its cause; one on the
// list that holds says so, and comes off the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../disasm/corpus.h"
#include "../ripper/machine_assembler.h"
#include "../ripper/rip_fixture.h"
#include "../ripper/rip_verifier.h"
#include "machine/dos/processes.h"
#include "machine/dos/program_image.h"
#include "machine/pc.h"

namespace rip_test {
namespace {

namespace fs = std::filesystem;

// The sets that rip .EXE programs from their entry.
bool exe_set(std::string_view set) { return set == "exe" || set == "long"; }

struct SweepRip {
  std::string set;
  std::string program;  // empty: the corpus is absent
  std::uint16_t at = 0;
  std::uint16_t end = 0;  // for "exe" and "long": the length, taken from the entry IP
  std::string name;
  bool exe() const { return exe_set(set); }
};

void PrintTo(const SweepRip& r, std::ostream* os) { *os << r.set << " " << r.program << " at " << r.at; }

std::string test_name(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

std::vector<std::string> programs(std::string_view extension) {
  std::vector<std::string> out;
  if (!fs::is_directory(msdos_corpus())) return out;
  for (const auto& entry : fs::directory_iterator(msdos_corpus()))
    if (entry.path().extension() == extension) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::uint16_t com_end(std::size_t size) {
  return static_cast<std::uint16_t>(std::min<std::size_t>(0x100 + size, 0xFFFF));
}

// The first `count` distinct targets of direct near calls that lie inside the program.
std::vector<std::uint16_t> first_call_targets(const std::vector<std::uint8_t>& image, std::size_t count) {
  std::vector<std::uint16_t> out;
  const std::uint32_t end = com_end(image.size());
  std::uint32_t ip = 0x100;
  while (ip < end && out.size() < count) {
    std::vector<std::uint8_t> window;
    for (std::uint32_t k = 0; k < 16; ++k) window.push_back(ip - 0x100 + k < image.size() ? image[ip - 0x100 + k] : 0);
    const verify_detail::Transfer t = verify_detail::transfer_of(window, 0, ip);
    if (t.kind == verify_detail::Transfer::Kind::call && t.target >= 0x100 && t.target < end &&
        std::find(out.begin(), out.end(), t.target) == out.end())
      out.push_back(static_cast<std::uint16_t>(t.target));
    ip += std::max<std::uint8_t>(verify_detail::decode(window, 0, ip).length, 1);
  }
  return out;
}

std::vector<SweepRip> sweep_rips(const std::string& set) {
  std::vector<SweepRip> out;
  const bool exe = exe_set(set);
  for (const std::string& program : programs(exe ? ".EXE" : ".COM")) {
    const std::string stem = test_name(fs::path(program).stem().string());
    if (exe) {
      out.push_back({set, program, 0, static_cast<std::uint16_t>(set == "exe" ? 0x600 : 0x1800), stem});
      continue;
    }
    const auto image = disasm_test::read_file(msdos_corpus() / program);
    if (set == "com") {
      out.push_back({set, program, 0x100, com_end(image.size()), stem});
      continue;
    }
    const auto targets = first_call_targets(image, 12);
    const std::size_t from = set == "sub" ? 0 : 3;
    const std::size_t to = set == "sub" ? 3 : targets.size();
    for (std::size_t k = from; k < std::min(to, targets.size()); ++k) {
      const std::uint16_t at = targets[k];
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, "_%04X", at);
      out.push_back({set, program, at, static_cast<std::uint16_t>(std::min(at + 0x100, 0xFFFF)), stem + suffix});
    }
  }
  if (out.empty()) out.push_back({set, "", 0, 0, "corpus_absent"});
  return out;
}

// The rips that do not hold yet, by test name, with what makes them fail.
const std::map<std::string, std::string, std::less<>> known_failures = {
    // The rip stops tracing at 64 KB of code, as the file's one segment holds; the calls to the
    // routines left untraced go to labels that say so, and a full segment leaves no room to pin
    // the pieces whose distances jumps into transfers need.
    {"long/v4_0_src_TOOLS_C2", "a segment full of code: routines left untraced, no room to pin"},
    // A call whose bytes other code reads keeps its distance to 1010:FF53, which makes an image
    // of 64 KB, more than EXE2BIN takes ("Insufficient memory"); MASM assembles the file.
    {"long/v4_0_src_TOOLS_ASC2HLP", "an image too large for EXE2BIN"},
};

struct Tally {
  std::size_t rips = 0, assembled = 0, compared = 0, same = 0, moved = 0, wrong = 0;
};
std::map<std::string, Tally>& tallies() {
  static std::map<std::string, Tally> t;
  return t;
}

// The table of every set that ran, printed when the program ends.
class TableAtEnd : public ::testing::Environment {
 public:
  void TearDown() override {
    if (tallies().empty()) return;
    std::printf("| set | rips | assemble with 0 errors | lines compared | same or same instruction re-encoded "
                "| target moved | wrong instruction |\n|---|---|---|---|---|---|---|\n");
    for (const auto& [set, t] : tallies())
      std::printf("| %s | %zu | %zu | %zu | %zu | %zu | %zu |\n", set.c_str(), t.rips, t.assembled, t.compared,
                  t.same, t.moved, t.wrong);
  }
};
const auto* const table_at_end = ::testing::AddGlobalTestEnvironment(new TableAtEnd);

class CorpusRip : public RipFixture, public ::testing::WithParamInterface<SweepRip> {
 protected:
  // The program in memory; gives the segment and offset of the rip's start.
  platform::FarAddress load(const SweepRip& r) {
    const auto file = disasm_test::read_file(msdos_corpus() / r.program);
    if (!r.exe()) {
      services.mem.write_block({0x1000, 0x0100}, file);
      return {0x1000, r.at};
    }
    machine::PcOptions options;
    options.drive_folder = fs::temp_directory_path();
    options.start_shell = false;
    const auto pc = machine::boot_pc(options);
    const auto parsed = machine::dos::parse_program(file);
    const auto* image = std::get_if<machine::dos::ProgramImage>(&parsed);
    if (image == nullptr) return {};
    constexpr std::uint16_t module = 0x1010;  // behind a PSP at 1000
    if (pc->dos().processes().load_overlay(file, module, module).outcome == machine::dos::Outcome::failed)
      return {};
    std::copy(pc->machine().memory().all().begin(), pc->machine().memory().all().end(), services.mem.all().begin());
    return {static_cast<std::uint16_t>(module + image->cs), image->ip};
  }
};

TEST_P(CorpusRip, AssemblesToTheSameCode) {
  const SweepRip& r = GetParam();
  if (r.program.empty()) GTEST_SKIP() << "the corpus is not at " << msdos_corpus();
  std::string why;
  MachineAssembler* assembler = MachineAssembler::shared(why);
  if (assembler == nullptr) GTEST_SKIP() << why;

  const platform::FarAddress start = load(r);
  ASSERT_NE(start.segment, 0) << r.program << " does not load";
  const std::uint16_t end =
      r.exe() ? static_cast<std::uint16_t>(std::min(start.offset + r.end, 0xFFFF)) : r.end;
  const std::string file = rip(start.segment, start.offset, end);
  const Verdict v = verify_rip(services.mem, *tables, file, assembler->assemble(file));
  // MSN_SWEEP_FILES=DIR keeps each rip's file there, to read beside the report.
  if (const char* dir = std::getenv("MSN_SWEEP_FILES"))
    std::ofstream(fs::path(dir) / (r.set + "_" + r.name + ".ASM"), std::ios::binary) << file;

  Tally& t = tallies()[r.set];
  ++t.rips;
  t.assembled += v.assembled;
  t.compared += v.compared;
  t.same += v.same + v.reencoded;
  t.moved += v.moved;
  t.wrong += v.wrong;
  std::printf("%s %s %04X:%04X-%04X: %s\n", r.set.c_str(), r.program.c_str(), start.segment, start.offset, end,
              v.summary().c_str());

  if (!v.holds()) {
    // What the rip said besides its progress: full tables, walks that ended.
    for (const std::string& m : messages())
      if (m.find("full") != std::string::npos || m.find("walk") != std::string::npos ||
          m.find("not traced") != std::string::npos)
        std::printf("  the rip said: %s\n", m.c_str());
    std::string causes;
    for (const std::string& c : v.causes()) causes += (causes.empty() ? "" : "; ") + c;
    std::printf("causes %s/%s: %s\n", r.set.c_str(), r.name.c_str(), causes.c_str());
  }
  const auto known = known_failures.find(r.set + "/" + r.name);
  if (v.holds()) {
    if (known != known_failures.end()) std::printf("holds now: take %s/%s off the known failures\n", r.set.c_str(), r.name.c_str());
    return;
  }
  if (known != known_failures.end()) GTEST_SKIP() << "known failure (" << known->second << "): " << v.report(8);
  ADD_FAILURE() << v.report();
}

std::string name_of(const ::testing::TestParamInfo<SweepRip>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(com, CorpusRip, ::testing::ValuesIn(sweep_rips("com")), name_of);
INSTANTIATE_TEST_SUITE_P(sub, CorpusRip, ::testing::ValuesIn(sweep_rips("sub")), name_of);
INSTANTIATE_TEST_SUITE_P(more, CorpusRip, ::testing::ValuesIn(sweep_rips("more")), name_of);
INSTANTIATE_TEST_SUITE_P(exe, CorpusRip, ::testing::ValuesIn(sweep_rips("exe")), name_of);
INSTANTIATE_TEST_SUITE_P(long, CorpusRip, ::testing::ValuesIn(sweep_rips("long")), name_of);

}  // namespace
}  // namespace rip_test
