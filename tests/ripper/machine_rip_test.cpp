// The rip in the machine: from the pop-up over a running program, and its files assembled again
// by the corpus' MASM 5.10, LINK and EXE2BIN running in the machine and checked line by line
// against the ripped memory. (The rips of the corpus' programs: tests/rip_sweep.)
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

#include "../support/pc_session.h"
#include "../support/screen_picture.h"
#include "cli/batch_rip.h"
#include "frontend/headless.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "rip_fixture.h"
#include "machine_assembler.h"
#include "rip_verifier.h"

namespace rip_test {
namespace {

namespace fs = std::filesystem;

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
      // and the jump, whose label now stands in another piece, still reaches it.
      {"jump out of the range",
       {0x74, 0x10, 0x90, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3},
       0x0104,
       {0x74, 0x02, 0x90, 0xC3, 0xC3}},
      // A jump into a short jump whose target was traced from just past the end: the short
      // jump keeps its bytes, so the file must keep the distance between the two pieces.
      {"jump into a short jump out of the range",
       {0xEB, 0x01, 0x74, 0x0A, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3},
       0x0105,
       {0xEB, 0x01, 0x74, 0x0A, 0xC3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC3}},
      // ... and into a near call, whose distance reaches further than a short jump's.
      {"jump into a call of a routine further on",
       [] {
         std::vector<std::uint8_t> m{0xEB, 0x01, 0xE8, 0xC8, 0x00, 0xC3};
         m.resize(0x01CD - 0x0100);
         m.push_back(0xC3);
         return m;
       }(),
       0x0106,
       [] {
         std::vector<std::uint8_t> m{0xEB, 0x01, 0xE8, 0xC8, 0x00, 0xC3};
         m.resize(0x01CD - 0x0100);
         m.push_back(0xC3);
         return m;
       }()},
      // Encodings MASM would write shorter, a near jmp back it would make short, a prefix it
      // would leave out: each line as long as its code, so the bytes come back as they were.
      {"encodings MASM would write otherwise",
       {0x81, 0xC3, 0x01, 0x00,  // add bx,1 with a word immediate
        0x3E, 0x8B, 0x07,        // ds: mov ax,[bx]
        0xE9, 0xF6, 0xFF,        // jmp 0100, near
        0x64, 0x74, 0xF3,        // fs: je 0100
        0xC2, 0x00, 0x00},       // ret 0
       0x0110,
       {0x81, 0xC3, 0x01, 0x00, 0x3E, 0x8B, 0x07, 0xE9, 0xF6, 0xFF, 0x64, 0x74, 0xF3, 0xC2, 0x00, 0x00}},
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

// Small programs whose rips once rebuilt other code, each checked line by line. `pending`
// names the mend a case waits for; it skips until then, unless MSN_PENDING_CASES is set (to see
// a mend work before the case is let in).
struct SmallProgram {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> bytes;  // at 1000:0000 + offset
  std::uint16_t start;
  std::uint16_t end;
  const char* pending;
};

const SmallProgram small_programs[] = {
    // The callee's retf pops CS: the near call needs push cs in the main range too.
    {"far_call_in_the_main_range", {{0x0100, {0x9A, 0x10, 0x01, 0x00, 0x10, 0xC3}}, {0x0110, {0xCB}}},
     0x0100, 0x0106, nullptr},
    {"jump_into_an_instruction", {{0x0100, {0xEB, 0x01, 0xB8, 0x90, 0x90, 0xC3}}}, 0x0100, 0x0106,
     nullptr},
    {"jump_to_a_place_not_ripped", {{0x0100, {0x74, 0x10, 0x90, 0xC3}}, {0x0112, {0xC3}}}, 0x0100, 0x0104,
     nullptr},
    {"routine_across_FFFF_FFFF",
     {{0x0000, {0xDC, 0x1B, 0xD4, 0x1B, 0x72, 0x00, 0xC3}}, {0x0100, {0x9A, 0xF0, 0xFF, 0xFF, 0xFF, 0xC3}}}, 0x0100,
     0x0106, nullptr},
    // Zero-filled memory reads as add [bx+si],al without end.
    {"call_into_zero_filled_memory", {{0x0100, {0xE8, 0xFD, 0x0E, 0xC3}}}, 0x0100, 0x0104,
     nullptr},
    // IP wraps round the segment: a jump of more than 32 KB back from 0100 lands at C000 of the
    // same segment, and a jump on from F000 in a routine at 0200.
    {"jump_round_the_main_segment", {{0x0100, {0xE9, 0xFD, 0xBE, 0xC3}}, {0xC000, {0xC3}}}, 0x0100, 0x0104,
     nullptr},
    {"jump_round_a_routines_segment",
     {{0x0100, {0xE8, 0xFD, 0xEE, 0xC3}}, {0xF000, {0xE9, 0xFD, 0x11}}, {0x0200, {0xC3}}}, 0x0100, 0x0104,
     nullptr},
    // A routine that runs on past FFFF of its segment goes on at offset 0 (here 34 12, mov
    // ax,1234h), not at the next linear address.
    {"routine_past_its_segments_end",
     {{0x0100, {0xE8, 0xF9, 0xFE, 0xC3}}, {0xFFFC, {0x90, 0x90, 0x90, 0xB8}}, {0x0000, {0x34, 0x12, 0xC3}}},
     0x0100, 0x0104, nullptr},
    // A jump into a jump: the outer jump keeps its bytes (after .386 MASM would give a
    // conditional jump to a label in another piece its near form), so the place inside it stays
    // where it was.
    {"jump_into_a_jump", {{0x0100, {0x0F, 0xA2, 0x73, 0x02, 0xEB, 0xFD, 0xC3}}}, 0x0100, 0x0106,
     nullptr},
    // ... over an instruction MASM would write shorter (add bx,1 as 83h): the distance inside the
    // jump is the code's only if every line between keeps its length.
    {"jump_into_a_jump_over_a_longer_encoding",
     {{0x0100, {0x73, 0x04, 0x81, 0xC3, 0x01, 0x00, 0xC3, 0xEB, 0xF8}}}, 0x0100, 0x0109, nullptr},
    // ... over a short jump whose label the file writes far off, behind a long routine: MASM
    // would give it a longer form, which moves the distance inside the outer jump.
    {"jump_into_a_jump_over_a_short_jump_written_long",
     {{0x0100, {0xEB, 0x01, 0x73, 0x05, 0x90, 0x90, 0x72, 0x7F, 0xC3, 0xE8, 0xF4, 0x00, 0xC3}},
      {0x0187, {0xC3}},
      {0x0200, std::vector<std::uint8_t>(200, 0x90)},
      {0x02C8, {0xC3}}},
     0x0100, 0x010D, nullptr},
    // ... into a near jmp back that MASM would make a short one, and into a jump with a prefix
    // MASM would leave out.
    {"jump_into_a_near_jump_back", {{0x0100, {0x90, 0xE9, 0xFC, 0xFF, 0xEB, 0xFC}}}, 0x0100, 0x0106,
     nullptr},
    {"jump_into_a_prefixed_jump", {{0x0100, {0x64, 0x79, 0x02, 0xEB, 0xFC, 0xC3}}}, 0x0100, 0x0106,
     nullptr},
    // A repeat prefix, which the processor ignores on a jump or call: still a transfer to
    // follow and label (here to a place behind the range).
    {"jump_with_a_repeat_prefix", {{0x0100, {0xF3, 0xE9, 0x0C, 0x00, 0xF2, 0xE8, 0x08, 0x00, 0xC3}}, {0x0110, {0xC3}}},
     0x0100, 0x0109, nullptr},
    // A jump into a call whose routine lies more than 4 KB on, and into one whose routine lies
    // below the range: the call's distance is also the code the jump runs (nop and ret; sti and
    // std), so each routine must stay where it was from the call.
    {"jump_into_a_call_of_a_routine_far_on", {{0x0200, {0xEB, 0x01, 0xE8, 0x90, 0xC3, 0xC3}}, {0xC595, {0xC3}}},
     0x0200, 0x0206, nullptr},
    {"jump_into_a_call_of_a_routine_below", {{0x0300, {0xEB, 0x01, 0xE8, 0xFB, 0xFD, 0xC3}}, {0x0100, {0xC3}}},
     0x0300, 0x0306, nullptr},
    // The same in a routine of another segment, which a far call reaches (nop, inc ax and retf
    // from inside the call): the two routines of that segment keep their distance too; and
    // again with a routine of the main segment high up, so that they must go into the room
    // below it.
    {"jump_into_a_call_in_another_segment",
     {{0x0100, {0x9A, 0x00, 0x00, 0x00, 0x20, 0xC3}}, {0x10000, {0xEB, 0x01, 0xE8, 0x90, 0x40, 0xCB}}, {0x14095, {0xCB}}},
     0x0100, 0x0106, nullptr},
    {"jump_into_a_call_in_another_segment_below_a_routine_high_up",
     {{0x0100, {0x9A, 0x00, 0x00, 0x00, 0x20, 0xE8, 0xF8, 0xBE, 0xC3}},
      {0xC000, {0xC3}},
      {0x10000, {0xEB, 0x01, 0xE8, 0x90, 0x40, 0xCB}},
      {0x14095, {0xCB}}},
     0x0100, 0x0109, nullptr},
    // A jump into a jump in a routine of another segment that goes on round that segment's end
    // (jc from FFF2 to 0010): the two pieces keep their distance counted round 64 KB.
    {"jump_into_a_jump_round_another_segments_end",
     {{0x0100, {0x9A, 0xF0, 0xFF, 0x00, 0x20, 0xC3}}, {0x1FFF0, {0xEB, 0x01, 0x72, 0x1C, 0xCB, 0xC3}}, {0x10010, {0xCB}}},
     0x0100, 0x0106, nullptr},
    // Pinned pieces of the main segment up to FC00 leave too little room behind them for a long
    // routine of another segment, which then goes into the room between them.
    {"long_routine_of_another_segment_below_the_pinned_ones",
     {{0x0100, {0xEB, 0x01, 0xE8, 0x90, 0xC3, 0xE8, 0xF8, 0xFA, 0x9A, 0x00, 0x00, 0x00, 0x20, 0xC3}},
      {0xC495, {0xC3}},
      {0xFC00, {0xC3}},
      {0x10000, std::vector<std::uint8_t>(0x500, 0x90)},
      {0x10500, {0xCB}}},
     0x0100, 0x010E, nullptr},
    // A jump into a far call to a routine more than 64 KB on (ret from inside it): the call keeps
    // its bytes, and so goes where the code went where the code was ripped.
    {"jump_into_a_far_call_beyond_the_main_segment",
     {{0x0100, {0xEB, 0x01, 0x9A, 0x00, 0xC3, 0x00, 0x20, 0xC3}}, {0x1C300, {0xCB}}}, 0x0100, 0x0108, nullptr},
    // A call into the middle of a routine (mov al,0E8h / add al,[bx+si] read from 0111 as a call
    // of 0116): the code read from there is followed too, and keeps the distance of its call.
    {"call_into_a_routine_at_another_alignment",
     {{0x0100, {0xE8, 0x0D, 0x00, 0xE8, 0x0B, 0x00, 0xC3}}, {0x0110, {0xB0, 0xE8, 0x02, 0x00, 0xC3, 0x90, 0xC3}}},
     0x0100, 0x0107, nullptr},
    // ... and into one whose code read from there runs on past its end (mov al,0B0h / ret read
    // from 0111 as mov al,0C3h, then a ret of its own at 0113): its bytes once, read both ways.
    {"routine_inside_another_at_another_alignment",
     {{0x0100, {0xE8, 0x0D, 0x00, 0xE8, 0x0B, 0x00, 0xC3}}, {0x0110, {0xB0, 0xB0, 0xC3, 0xC3}}}, 0x0100, 0x0107,
     nullptr},
    // MASM puts a WAIT in front of both.
    {"fdecstp_and_fincstp", {{0x0100, {0xD9, 0xF6, 0xD9, 0xF7, 0xC3}}}, 0x0100, 0x0105,
     nullptr},
};

void PrintTo(const SmallProgram& p, std::ostream* os) { *os << p.name; }

class SmallRip : public AssembledAgain, public ::testing::WithParamInterface<SmallProgram> {};

TEST_P(SmallRip, AssemblesToTheSameCode) {
  const SmallProgram& p = GetParam();
  if (p.pending != nullptr && std::getenv("MSN_PENDING_CASES") == nullptr) GTEST_SKIP() << "waits for the mend: " << p.pending;
  for (const auto& [offset, bytes] : p.bytes)
    services.mem.write_block(platform::FarAddress::normalised(0x10000 + offset), bytes);
  const std::string file = rip(0x1000, p.start, p.end);
  const Verdict v = verify_rip(services.mem, *tables, file, assembler->assemble(file));
  EXPECT_TRUE(v.holds()) << v.report() << (file.size() < 4000 ? file : std::string());
}

INSTANTIATE_TEST_SUITE_P(Faults, SmallRip, ::testing::ValuesIn(small_programs),
                         [](const auto& test) { return std::string(test.param.name); });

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
    if (entry.path().filename().string() == "DEMO.ASM") text = read_text(entry.path());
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
  const std::string popup_file = read_text(pc.drive() / "RIP.ASM");
  ASSERT_FALSE(popup_file.empty());

  const std::string text = read_text(pc.drive() / "SNAP0000.TXT");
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
  EXPECT_EQ(read_text(batch_out), popup_file);

  const std::string image = read_text(snapshot);
  ASSERT_EQ(image.size(), services.mem.all().size());
  std::copy(image.begin(), image.end(), services.mem.all().begin());
  EXPECT_EQ(rip(regs->cs, regs->ip(), end), popup_file);
  const Verdict v = verify_rip(services.mem, *tables, popup_file, assembler->assemble(popup_file));
  EXPECT_TRUE(v.holds()) << v.report();
  EXPECT_GT(v.compared, 10u);
}

}  // namespace
}  // namespace rip_test
