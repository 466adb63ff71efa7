// The output pass: label lines, label operands, push-CS lines and the filling of instruction
// lines.
#include "rip_fixture.h"

namespace rip_test {
namespace {

using Lines = std::vector<std::string>;

class LabelledOutput : public RipFixture {};

TEST_F(LabelledOutput, ATargetOfSeveralJumpsGetsOneLabelLine) {
  put(0x1000, 0x0000, {0x90,         // 0000: target
                       0x74, 0xFD,   // je 0000
                       0x75, 0xFB,   // jne 0000
                       0xEB, 0xF9,   // jmp 0000
                       0xC3});
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0008)),
            (Lines{"Label0000:", instruction("nop"), instruction("je      Label0000"),
                   instruction("jne     Label0000"), instruction("jmp     Label0000"),
                   instruction("ret")}));
}

TEST_F(LabelledOutput, AJumpThatIsATargetGetsItsLabelAndItsOwnLabelOperand) {
  put(0x1000, 0x0000, {0x74, 0x02,   // 0000: je 0004
                       0xEB, 0xFC,   // 0002: jmp 0000
                       0xC3});       // 0004
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0005)),
            (Lines{"Label0001:", instruction("je      Label0000"), instruction("jmp     Label0001"),
                   "Label0000:", instruction("ret")}));
}

// A target inside an instruction is defined on that instruction's line, and a jump to it names
// that label and the distance into the instruction, which is written as its bytes.
TEST_F(LabelledOutput, AJumpIntoAnInstructionNamesItsLabelAndTheDistance) {
  put(0x1000, 0x0000, {0xEB, 0x01,         // 0000: jmp 0003
                       0xB8, 0x90, 0x90,   // 0002: mov ax,9090h
                       0xEB, 0xFC,         // 0005: jmp 0003
                       0xC3});
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0008)),
            (Lines{instruction("jmp     short Label0000+1"), "Label0000:",
                   instruction("db      0B8h,090h,090h"), instruction("jmp     Label0000+1"),
                   instruction("ret")}));
}

// The near call that a direct far call becomes pushes cs first, in the main range as in routines,
// so that the callee's retf finds the return it expects.
TEST_F(LabelledOutput, AFarCallIsPushCsAndACallWhereverItStandsEvenWhenItIsATarget) {
  put(0x1000, 0x0000, {0x9A, 0x00, 0x00, 0x00, 0x20,   // call far 2000:0000
                       0xC3});
  put(0x2000, 0x0000, {0x9A, 0x00, 0x00, 0x00, 0x30,   // 2000:0000 call far 3000:0000
                       0xEB, 0xF9});                    // jmp 2000:0000
  put(0x2000, 0x0007, {0xCB});
  put(0x3000, 0x0000, {0xCB});
  const std::string push_cs = std::string(15, ' ') + "push    cs" + std::string(19, ' ');
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0006)),
            (Lines{push_cs, instruction("call    Label0000"), instruction("ret"),
                   "Label0000:", push_cs, instruction("call    Label0001"),
                   instruction("jmp     Label0000"), instruction("retf"),
                   "Label0001:", instruction("retf")}));
}

// Only a direct far call becomes a near call that needs cs pushed; a call through memory keeps
// its own size, so a pushed cs would be left on the stack.
TEST_F(LabelledOutput, CallsThroughMemoryWithAnOverrideGetNoPushCs) {
  put(0x1000, 0x0000, {0xE8, 0x0D, 0x00, 0xC3});                 // call 0010
  put(0x1000, 0x0010, {0x2E, 0xFF, 0x16, 0x34, 0x12,              // call word ptr cs:[01234h]
                       0x26, 0xFF, 0x1F,                          // call dword ptr es:[bx]
                       0xC3});
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0004)),
            (Lines{instruction("call    Label0000"), instruction("ret"), "Label0000:",
                   instruction("call    word ptr cs:[01234h]"),
                   instruction("call    dword ptr es:[bx]"), instruction("ret")}));
}

TEST_F(LabelledOutput, InstructionLinesAreFilledToTwentyEightWithAtLeastOneBlank) {
  const struct {
    std::initializer_list<std::uint8_t> bytes;
    std::size_t text_chars;
    std::size_t blanks;
  } cases[] = {
      {{0xC3}, 3, 25},                                       // ret
      {{0x26, 0x66, 0x8B, 0x40, 0x12}, 27, 1},               // mov eax,es:[bx+si+012h]
      {{0x26, 0x8B, 0x80, 0x34, 0x12}, 28, 1},               // mov ax,es:[bx+si+01234h]
      {{0x26, 0xC7, 0x80, 0x34, 0x12, 0x78, 0x56}, 41, 1},  // mov word ptr es:[...],05678h
  };
  for (const auto& c : cases) {
    put(0x1000, 0x0000, c.bytes);
    const Lines b = body(rip(0x1000, 0x0000, 0x0000));
    ASSERT_EQ(b.size(), 1u);
    const std::string& line = b[0];
    EXPECT_EQ(line.substr(0, 15), std::string(15, ' '));
    const std::size_t last = line.find_last_not_of(' ');
    EXPECT_EQ(last + 1 - 15, c.text_chars) << line;
    EXPECT_EQ(line.size() - last - 1, c.blanks) << line;
  }
}

TEST_F(LabelledOutput, RoutinesFollowEachOtherWithoutSeparators) {
  put(0x1000, 0x0000, {0xE8, 0x0D, 0x00, 0xE8, 0x1A, 0x00, 0xC3});  // call 0010, call 0020
  put(0x1000, 0x0010, {0xC3});
  put(0x1000, 0x0020, {0x90, 0xC3});
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0007)),
            (Lines{instruction("call    Label0000"), instruction("call    Label0001"),
                   instruction("ret"), "Label0000:", instruction("ret"), "Label0001:",
                   instruction("nop"), instruction("ret")}));
}

// A routine traced from just before another runs into it; the shared code is written twice, and
// its labels are defined the first time only, so that the file still assembles.
TEST_F(LabelledOutput, CodeWrittenTwiceDefinesItsLabelsOnce) {
  put(0x1000, 0x0000, {0xE8, 0x0E, 0x00,   // call 0011
                       0xE8, 0x0A, 0x00,   // call 0010
                       0xC3});
  put(0x1000, 0x0010, {0x90,               // 0010
                       0x74, 0xFE,         // 0011: je 0011
                       0xC3});
  EXPECT_EQ(body(rip(0x1000, 0x0000, 0x0007)),
            (Lines{instruction("call    Label0000"), instruction("call    Label0001"),
                   instruction("ret"),
                   "Label0000:", instruction("je      Label0000"), instruction("ret"),
                   "Label0001:", instruction("nop"), instruction("je      Label0000"),
                   instruction("ret")}));
}

// A jump out of everything ripped is followed like a call: the code it goes to is traced (up to
// its return) and written behind the pieces before it, with the jump's label on its first line.
// A conditional jump to another piece keeps its short form where it still reaches there.
TEST_F(LabelledOutput, PlacesThatJumpsGoToAreTracedLikeRoutines) {
  put(0x1000, 0x0100, {0x74, 0x13,          // je 0115
                       0xEB, 0xFA,          // jmp 00FE
                       0xE8, 0x09, 0x00,    // call 0110
                       0xC3});
  put(0x1000, 0x00FE, {0xC3});
  put(0x1000, 0x0110, {0x75, 0x10,          // jne 0122
                       0xC3});
  put(0x1000, 0x0115, {0x90, 0xC3});
  put(0x1000, 0x0122, {0xCB});
  EXPECT_EQ(body(rip(0x1000, 0x0100, 0x0108)),
            (Lines{instruction("je      Label0000"), instruction("jmp     short Label0001"),
                   instruction("call    Label0002"), instruction("ret"),
                   "Label0002:", instruction("jne     Label0003"), instruction("ret"),
                   "Label0000:", instruction("nop"), instruction("ret"),
                   "Label0001:", instruction("ret"),
                   "Label0003:", instruction("retf")}));
  // Calls are entered as the scan meets them, jump targets once their piece is walked.
  EXPECT_EQ(messages(),
            (Lines{"Starting to rip at 1000:0100...", "Found jump at 0102.", "Found jump at 0104.",
                   "Found call at 0107.", "Tracing call to 1011:0000...", "   Found jump at 0002.",
                   "Back from 1011:0000...", "Tracing jump to 1011:0005...",
                   "Back from 1011:0005...", "Tracing jump to 100F:000E...",
                   "Back from 100F:000E...", "Tracing jump to 1012:0002...",
                   "Back from 1012:0002...",
                   "Gathering data and dumping into file...", "All done."}));
}

// The file keeps the code's reach: a short jmp to a place further on stays short (MASM would keep
// three bytes for it), and a conditional jump whose label stands in another piece of the file,
// too far on for a short jump, jumps on the opposite condition over a near jmp to it.
TEST_F(LabelledOutput, JumpsKeepTheirReachInTheFile) {
  put(0x1000, 0x0000, {0xEB, 0x01,          // 0000: jmp 0003
                       0x90,
                       0xE8, 0x0A, 0x00,    // 0003: call 0010
                       0xE8, 0xF7, 0x01,    // 0006: call 0200, 129 bytes long
                       0xE8, 0x44, 0x00,    // 0009: call 0050
                       0xC3});
  put(0x1000, 0x0010, {0x74, 0x3E,          // 0010: je 0050, into the routine written last
                       0xC3});
  services.mem.write_block({0x1000, 0x0200}, std::vector<std::uint8_t>(128, 0x40));  // inc ax
  put(0x1000, 0x0280, {0xC3});
  put(0x1000, 0x0050, {0x90, 0xC3});
  const Lines lines = body(rip(0x1000, 0x0000, 0x000D));
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 10),
            (Lines{instruction("jmp     short Label0000"), instruction("nop"), "Label0000:",
                   instruction("call    Label0001"), instruction("call    Label0002"),
                   instruction("call    Label0003"), instruction("ret"), "Label0001:",
                   instruction("jne     $+5"), instruction("jmp     near ptr Label0003")}));
}

// Whether a short form reaches a label further on is settled over the whole file: a jump whose
// label the lines between would put out of reach only if every transfer among them took its
// long form still reaches it, and keeps its two bytes.
TEST_F(LabelledOutput, ShortFormsReachOverTransfersThatKeepTheirs) {
  // 0000: je 0070, then 0002: 55 times je 0070 (110 bytes), 0070: ret. Counting each of the
  // inner jumps at its longest form (five bytes) would put the first one out of reach.
  std::vector<std::uint8_t> code{0x74, 0x6E};
  for (std::uint8_t k = 0; k < 55; ++k) code.insert(code.end(), {0x74, static_cast<std::uint8_t>(0x6C - 2 * k)});
  code.push_back(0xC3);
  services.mem.write_block({0x1000, 0x0000}, code);
  const Lines lines = body(rip(0x1000, 0x0000, 0x0071));
  ASSERT_EQ(lines.size(), 58u);
  for (std::size_t k = 0; k < 56; ++k) EXPECT_EQ(lines[k], instruction("je      Label0000")) << k;
}

}  // namespace
}  // namespace rip_test
