// The rip in the machine: from the pop-up over a running program, and its files assembled again
// by the corpus' MASM 5.10, LINK and EXE2BIN running in the machine, the code they give decoded
// and held against the ripped memory instruction by instruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../disasm/corpus.h"
#include "../resident/pc_session.h"
#include "../support/screen_picture.h"
#include "cli/batch_rip.h"
#include "frontend/headless.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "rip_fixture.h"
#include "round_trip.h"

namespace rip_test {
namespace {

namespace fs = std::filesystem;

const fs::path corpus = fs::path(MSN_CORPUS_DIR) / "msdos";

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One machine for every assembly of the test program: the tools on a drive of their own, run
// from the prompt with their output in files.
class MachineAssembler {
 public:
  struct Result {
    std::string masm_output;
    std::vector<std::uint8_t> code;
    bool clean() const {
      return masm_output.find(" 0 Warning Errors") != std::string::npos &&
             masm_output.find(" 0 Severe  Errors") != std::string::npos;
    }
  };

  // The shared assembler, or nothing (with the reason in `why`) when the corpus is absent or
  // the tools do not run to their end in the machine.
  static MachineAssembler* shared(std::string& why) {
    static std::unique_ptr<MachineAssembler> assembler;
    static std::string reason;
    static bool tried = false;
    if (!tried) {
      tried = true;
      if (!fs::is_directory(corpus)) {
        reason = "the corpus is not at " + corpus.string();
      } else {
        auto a = std::make_unique<MachineAssembler>();
        // A probe of a few lines: the tools take well under this in a machine that runs them.
        const Result probe = a->assemble("CSEG\tSEGMENT PUBLIC 'CODE'\r\n\tASSUME CS:CSEG\r\n"
                                         "START_OF_RIP:\r\n               ret\r\nCSEG\tENDS\r\nEND",
                                         std::chrono::seconds(30));
        if (probe.code == std::vector<std::uint8_t>{0xC3})
          assembler = std::move(a);
        else
          reason = "MASM, LINK and EXE2BIN do not yet make a binary in the machine (MASM said: " +
                   probe.masm_output + ")";
      }
    }
    why = reason;
    return assembler.get();
  }

  MachineAssembler() {
    drive_ = fs::temp_directory_path() / ("msn-masm-" + std::to_string(::getpid()));
    fs::create_directories(drive_);
    for (const char* tool : {"MASM", "LINK", "EXE2BIN"})
      fs::copy_file(corpus / (std::string("v4.0_src_TOOLS_") + tool + ".EXE"),
                    drive_ / (std::string(tool) + ".EXE"), fs::copy_options::overwrite_existing);
    machine::PcOptions options;
    options.drive_folder = drive_;
    pc_ = machine::boot_pc(options);
  }
  ~MachineAssembler() {
    pc_.reset();
    std::error_code ignored;
    fs::remove_all(drive_, ignored);
  }

  Result assemble(const std::string& file, std::chrono::seconds limit = std::chrono::seconds(600)) {
    for (const char* name : {"RIP.OBJ", "RIP.EXE", "RIP.BIN", "RIP.LST", "MASM.OUT"})
      fs::remove(drive_ / name);
    std::ofstream(drive_ / "RIP.ASM", std::ios::binary) << file;
    frontend::HeadlessRun run(pc_->machine());
    // LINK warns that there is no stack segment; the binary has none to need.
    run.run("MASM RIP.ASM,RIP.OBJ,RIP.LST; > MASM.OUT{Enter}LINK RIP.OBJ,RIP.EXE; > LINK.OUT{Enter}"
            "EXE2BIN RIP.EXE RIP.BIN > E2B.OUT{Enter}",
            limit);
    Result r;
    r.masm_output = read_file(drive_ / "MASM.OUT");
    const std::string code = read_file(drive_ / "RIP.BIN");
    r.code.assign(code.begin(), code.end());
    return r;
  }

 private:
  fs::path drive_;
  std::unique_ptr<machine::Pc> pc_;
};

class AssembledAgain : public RipFixture {
 protected:
  MachineAssembler* assembler = nullptr;
  void SetUp() override {
    std::string why;
    assembler = MachineAssembler::shared(why);
    if (assembler == nullptr) GTEST_SKIP() << why;
  }
};

TEST_F(AssembledAgain, TheWorkedExampleGivesItsBytes) {
  put(0x2000, 0x0100, {0x50, 0xE8, 0x08, 0x00, 0x75, 0xFA, 0x58, 0xC3});
  put(0x2000, 0x010C, {0x9A, 0x00, 0x00, 0x00, 0x30, 0xC3});
  put(0x3000, 0x0000, {0xCB});
  const auto result = assembler->assemble(rip(0x2000, 0x0100, 0x0108));
  EXPECT_TRUE(result.clean()) << result.masm_output;
  EXPECT_EQ(result.code, (std::vector<std::uint8_t>{0x50, 0xE8, 0x04, 0x00, 0x75, 0xFA, 0x58, 0xC3,
                                                    0x0E, 0xE8, 0x01, 0x00, 0xC3, 0xCB}));
}

// Small rips whose files once assembled to other code than they were ripped from: each fixture
// is loaded at 1000:0100, ripped from there, and its file must give exactly these bytes.
struct RebuiltCase {
  const char* what;
  std::vector<std::uint8_t> memory;  // from 1000:0100 on
  std::uint16_t end;
  std::vector<std::uint8_t> code;    // what MASM, LINK and EXE2BIN make of the file
};

TEST_F(AssembledAgain, SmallRipsGiveTheirBytesBack) {
  const RebuiltCase cases[] = {
      // The far call's callee ends in retf: the near call needs cs pushed before it.
      {"far call in the main range",
       {0x9A, 0x10, 0x01, 0x00, 0x10, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xCB},
       0x0106,
       {0x0E, 0xE8, 0x01, 0x00, 0xC3, 0xCB}},
      // Jumps into the middle of an instruction, forward and back, and a jump to its own second
      // byte: each lands where it did, not on the instruction's first byte.
      {"jumps into instructions",
       {0xEB, 0x01, 0xB8, 0x90, 0x90, 0xEB, 0xFC, 0xEB, 0xFF, 0xC3},
       0x010A,
       {0xEB, 0x01, 0xB8, 0x90, 0x90, 0xEB, 0xFC, 0xEB, 0xFF, 0xC3}},
      // ... and into one whose prefixes MASM would leave out: mov ax with fs: and gs: in front.
      {"jump into a prefixed instruction",
       {0x74, 0x01, 0x64, 0x65, 0xB8, 0x90, 0x90, 0xC3},
       0x0108,
       {0x74, 0x01, 0x64, 0x65, 0xB8, 0x90, 0x90, 0xC3}},
      // A jump out of the range: the code it goes to is traced into the file behind the range,
      // and the jump, whose label now stands in another piece, reaches it over a near jmp.
      {"jump out of the range",
       {0x74, 0x10, 0x90, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3},
       0x0104,
       {0x75, 0x03, 0xEB, 0x03, 0x90,   // jne $+5, jmp near ptr Label0000 (short, and a nop)
        0x90, 0xC3, 0xC3}},
      // A call into zero-filled memory: the file keeps the first zeros the call meets.
      {"call into zero-filled memory", {0xE8, 0xFD, 0x00, 0xC3}, 0x0104,
       {0xE8, 0x01, 0x00, 0xC3, 0x00, 0x00, 0x00, 0x00}},
      // 32-bit numbers, which the disassembler writes as bare digits.
      {"32-bit immediates, offsets and direct addresses",
       {0x66, 0xB8, 0x78, 0x56, 0x34, 0x12,                     // mov eax,12345678
        0x66, 0xBB, 0x78, 0x56, 0xFF, 0xFF,                     // mov ebx,FFFF5678
        0x66, 0xB9, 0x78, 0x56, 0x00, 0x00,                     // mov ecx,5678
        0x67, 0x8B, 0x04, 0x8D, 0x00, 0x10, 0x00, 0x00,         // mov ax,[1000+ecx*4]
        0x67, 0x8B, 0x1D, 0x78, 0x56, 0x34, 0x12,               // mov bx,[12345678]
        0x66, 0x81, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12,   // add dword ptr [01234h],12345678
        0x66, 0x83, 0xC3, 0xFE,                                 // add ebx,FFFFFFFE
        0x66, 0x6B, 0xC3, 0x05,                                 // imul eax,ebx,0005
        0xC3},
       0x0133,
       {0x66, 0xB8, 0x78, 0x56, 0x34, 0x12, 0x66, 0xBB, 0x78, 0x56, 0xFF, 0xFF, 0x66, 0xB9, 0x78,
        0x56, 0x00, 0x00, 0x67, 0x8B, 0x04, 0x8D, 0x00, 0x10, 0x00, 0x00, 0x67, 0x8B, 0x1D, 0x78,
        0x56, 0x34, 0x12, 0x66, 0x81, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x66, 0x83, 0xC3,
        0xFE, 0x66, 0x6B, 0xC3, 0x05, 0xC3}},
  };
  for (const RebuiltCase& c : cases) {
    SCOPED_TRACE(c.what);
    services.mem.write_block({0x1000, 0x0100}, c.memory);
    const std::string file = rip(0x1000, 0x0100, c.end);
    const auto result = assembler->assemble(file);
    EXPECT_TRUE(result.clean()) << result.masm_output;
    EXPECT_EQ(result.code, c.code) << file;
    services.mem.write_block({0x1000, 0x0100}, std::vector<std::uint8_t>(c.memory.size(), 0));
  }
}

// MASM puts a WAIT in front of some coprocessor instructions whatever the processor it is told
// of; a rip must not add one where memory had none. Every register form and one memory form of
// each coprocessor opcode and reg field: no WAIT (9Bh) is among these bytes, nor may one come out.
TEST_F(AssembledAgain, CoprocessorInstructionsGetNoWaitOfTheirOwn) {
  std::vector<std::uint8_t> code;
  for (std::uint8_t op = 0xD8; op != 0xE0; ++op) {
    for (unsigned modrm = 0xC0; modrm <= 0xFF; ++modrm)
      code.insert(code.end(), {op, static_cast<std::uint8_t>(modrm)});
    for (std::uint8_t reg = 0; reg < 8; ++reg)
      code.insert(code.end(), {op, static_cast<std::uint8_t>(reg << 3 | 6), 0x34, 0x12});
  }
  code.push_back(0xC3);
  services.mem.write_block({0x1000, 0x0100}, code);
  const auto result =
      assembler->assemble(rip(0x1000, 0x0100, static_cast<std::uint16_t>(0x0100 + code.size())));
  EXPECT_TRUE(result.clean()) << result.masm_output;
  // D9 D8-DF, an alias of fstp st(i), comes back as DD D8-DF: the same length, no WAIT.
  EXPECT_EQ(result.code.size(), code.size());
  for (std::size_t i = 0; i < result.code.size(); ++i)
    EXPECT_NE(result.code[i], 0x9B) << "a WAIT at " << i << ", before "
                                    << std::hex << int{i + 1 < result.code.size() ? result.code[i + 1] : 0};
}

struct CorpusRange {
  const char* program;
  std::uint16_t start;
  std::uint16_t end;
};

// Code of the MS-DOS programs, loaded at 1000:0100 (.COM) or 1000:0000 (an .EXE's load module),
// ripped with the routines it calls.
constexpr CorpusRange corpus_ranges[] = {
    {"v2.0_bin_EDLIN.COM", 0x0100, 0x1100},
    {"v1.25_bin_CHKDSK.COM", 0x0100, 0x1100},
    {"v2.0_bin_DEBUG.COM", 0x0100, 0x1100},
    {"v2.0_bin_PRINT.COM", 0x0100, 0x1100},
    {"v1.25_bin_COMMAND.COM", 0x0100, 0x1100},
    {"v2.0_bin_SYS.COM", 0x0100, 0x1100},
    {"v2.0_bin_FC.EXE", 0x0000, 0x1000},
    {"v4.0-ozzie_bin_DISK1_BIN_KILL.EXE", 0x0000, 0x1000},
    {"v4.0-ozzie_bin_DISK1_BIN_DETACH.EXE", 0x0000, 0x1000},
    {"v4.0_src_TOOLS_CONVERT.EXE", 0x0000, 0x1000},
    {"v4.0_src_TOOLS_EXEMOD.EXE", 0x0000, 0x1000},
    {"v4.0_src_TOOLS_ATTRIB.EXE", 0x0000, 0x1000},
    {"v4.0-ozzie_bin_DISK1_BIN_TEXT.EXE", 0x0000, 0x1000},
};

TEST_F(AssembledAgain, RipsOfRealCodeDecodeToTheSameInstructions) {
  std::size_t compared = 0;
  std::size_t differing = 0;
  for (const CorpusRange& range : corpus_ranges) {
    SCOPED_TRACE(range.program);
    const auto code = disasm_test::load_module(disasm_test::read_file(corpus / range.program));
    const std::uint16_t load = std::string_view(range.program).ends_with(".COM") ? 0x0100 : 0x0000;
    services.mem.write_block({0x1000, load}, code);
    const std::string file = rip(0x1000, range.start, range.end);
    const auto result = assembler->assemble(file);
    EXPECT_TRUE(result.clean()) << result.masm_output;
    const auto walked = walked_instructions(services.mem, *tables);
    const Comparison c = compare_assembled(walked, result.code);
    EXPECT_TRUE(c.complete);
    for (const Difference& d : c.differences)
      EXPECT_NE(explained(d), nullptr)
          << std::hex << d.address << ": " << d.original << " -> " << d.assembled;
    std::printf("%-36s %5zu instructions compared, %zu differ\n", range.program, c.compared,
                c.differing);
    for (const Difference& d : c.differences)
      std::printf("    %05X %s -> %s: %s\n", static_cast<unsigned>(d.address), d.original.c_str(),
                  d.assembled.c_str(), explained(d) ? explained(d) : "unexplained");
    compared += c.compared;
    differing += c.differing;
    services.mem.write_block({0x1000, 0}, std::vector<std::uint8_t>(0x10000 + code.size(), 0));
  }
  std::printf("all ranges: %zu instructions compared, %zu differ\n", compared, differing);
}

// The whole road: MEMSNAT loaded, DEMO running, the hotkey, Rip over DEMO's main part and a file
// name; the file lands in the drive folder with DEMO's routines traced.
TEST(RipSession, RipsTheDemoWithItsRoutinesFromThePopUp) {
  test_support::PcSession pc;
  pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}demo{Enter}{Wait 200}");
  const std::uint16_t demo = pc.pc().dos().current_psp();
  // DEMO's main part runs from its start to the exit call: mov ax,4C00h / int 21h.
  std::uint16_t end = 0x0100;
  while (end < 0x0400 && !(pc.memory().read8(demo, end) == 0xB8 &&
                           pc.memory().read16(demo, static_cast<std::uint16_t>(end + 1)) == 0x4C00 &&
                           pc.memory().read16(demo, static_cast<std::uint16_t>(end + 3)) == 0x21CD))
    ++end;
  ASSERT_LT(end, 0x0400) << "DEMO's exit call";
  end = static_cast<std::uint16_t>(end + 5);
  char segment[5];
  char end_text[5];
  std::snprintf(segment, sizeof segment, "%04X", demo);
  std::snprintf(end_text, sizeof end_text, "%04X", end);
  pc.type("{Hotkey}{Enter}{Enter}" + std::string(segment) + "{Enter}{Down}{Enter}100{Enter}{Down}{Enter}" +
          end_text + "{Enter}{Down}{Enter}DEMO.ASM{Enter}");
  const std::string screen = test_support::text_picture(pc.memory());
  EXPECT_NE(screen.find("All done."), std::string::npos) << screen;
  pc.type("x{Esc}{Esc}");

  std::string text;
  for (const auto& entry : fs::directory_iterator(pc.drive()))
    if (entry.path().filename().string() == "DEMO.ASM") text = read_file(entry.path());
  ASSERT_FALSE(text.empty()) << "DEMO.ASM in " << pc.drive();
  EXPECT_TRUE(text.starts_with(";\t\t\t\t MEMSNATCHER\r\n"));
  EXPECT_TRUE(text.ends_with("CSEG\tENDS\r\nEND"));
  // The main part's calls, and the routines they reach: put_hex through its direct far call
  // (push cs before it, retf at its end), cell_address, put_string and the others.
  std::size_t labels = 0;
  for (std::size_t at = text.find("\r\nLabel"); at != std::string::npos; at = text.find("\r\nLabel", at + 1))
    if (text.compare(at + 11, 3, ":\r\n") == 0) ++labels;
  EXPECT_GE(labels, 12u) << text;
  EXPECT_NE(text.find("               push    cs                   \r\n               call    Label"),
            std::string::npos);
  EXPECT_NE(text.find("               retf "), std::string::npos);
  EXPECT_NE(text.find("               int     016h"), std::string::npos);
  EXPECT_EQ(text.find("not ripped"), std::string::npos) << "every call and jump of DEMO is ripped";
  if (std::getenv("SHOW_DEMO_RIP")) std::fputs(text.c_str(), stdout);
}

// From where the program stood: the hotkey over WAITCALL waiting in DOS, {Snapshot}, then Rip with
// F2 for the interrupted CS:IP. The batch rip of the snapshot, at the CS:IP its text file gives,
// writes the same file, and the file assembles back to the code it was ripped from.
TEST_F(AssembledAgain, ARipFromTheInterruptedCsIpMatchesTheSnapshotsAndRoundTrips) {
  test_support::PcSession pc;
  pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}waitcall{Enter}{Wait 100}"
          "{Hotkey}{Snapshot}");
  const auto regs = pc.interrupted();
  ASSERT_TRUE(regs.has_value());
  const std::uint16_t end = static_cast<std::uint16_t>(regs->ip() + 0x20);
  char end_text[5];
  std::snprintf(end_text, sizeof end_text, "%04X", end);
  pc.type("{Enter}{F2}{Down}{Down}{Enter}" + std::string(end_text) + "{Enter}{Down}{Enter}RIP.ASM{Enter}");
  ASSERT_NE(test_support::text_picture(pc.memory()).find("All done."), std::string::npos);
  pc.type("x{Esc}{Esc}");
  const std::string popup_file = read_file(pc.drive() / "RIP.ASM");
  ASSERT_FALSE(popup_file.empty());

  const std::string text = read_file(pc.drive() / "SNAP0000.TXT");
  EXPECT_NE(text.find("Registers of the program the pop-up interrupted"), std::string::npos) << text;
  EXPECT_NE(text.find("  WAITCALL\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  MEMSNAT\n"), std::string::npos) << text;
  const std::size_t at = text.find("CS:IP ");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string cs_ip = text.substr(at + 6, 9);
  char expected[10];
  std::snprintf(expected, sizeof expected, "%04X:%04X", regs->cs, regs->ip());
  EXPECT_EQ(cs_ip, expected);

  const fs::path snapshot = pc.drive() / "SNAP0000.BIN";
  const fs::path batch_out = pc.drive() / "BATCH.ASM";
  std::vector<std::string> args = {"rip", snapshot.string(), "--at", cs_ip, "--end", end_text,
                                   "-o", batch_out.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(cli::batch_rip(static_cast<int>(argv.size()), argv.data()), 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(batch_out), popup_file);

  const std::string image = read_file(snapshot);
  ASSERT_EQ(image.size(), services.mem.all().size());
  std::copy(image.begin(), image.end(), services.mem.all().begin());
  EXPECT_EQ(rip(regs->cs, regs->ip(), end), popup_file);
  const auto result = assembler->assemble(popup_file);
  EXPECT_TRUE(result.clean()) << result.masm_output;
  const Comparison c = compare_assembled(
      walked_instructions(services.mem, *tables), result.code);
  EXPECT_TRUE(c.complete);
  EXPECT_GT(c.compared, 10u);
  for (const Difference& d : c.differences)
    EXPECT_NE(explained(d), nullptr) << std::hex << d.address << ": " << d.original << " -> " << d.assembled;
}

}  // namespace
}  // namespace rip_test
