// Jumps, loops and calls with a label operand: the form that reaches its label in the file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ripper/labelled_transfer.h"

namespace rip_test {
namespace {

struct Case {
  std::vector<std::uint8_t> bytes;
  std::string text;
  bool i386 = false;
  ripper::TransferReach reach;
  std::vector<std::string> lines;
  std::uint32_t bytes_at_most = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text << (c.i386 ? " after .386" : ""); }

ripper::TransferReach ahead() { return {true, false, 0}; }
ripper::TransferReach behind(std::uint32_t bytes) { return {false, true, bytes}; }
ripper::TransferReach elsewhere() { return {}; }

class LabelledTransfer : public ::testing::TestWithParam<Case> {};

TEST_P(LabelledTransfer, ReachesItsLabel) {
  const Case& c = GetParam();
  ripper::TransferLines out;
  ripper::labelled_transfer(c.text, c.bytes, {c.i386}, c.reach, out);
  std::vector<std::string> got;
  for (std::uint8_t i = 0; i < out.count; ++i) got.emplace_back(out.line[i].view());
  EXPECT_EQ(got, c.lines);
  EXPECT_EQ(out.bytes, c.bytes_at_most);
}

INSTANTIATE_TEST_SUITE_P(
    Conditional, LabelledTransfer,
    ::testing::Values(
        Case{{0x74, 0x10}, "je      Label0003", false, ahead(), {"je      Label0003"}, 2},
        Case{{0x74, 0x10}, "je      Label0003", false, behind(128), {"je      Label0003"}, 2},
        // After .386 MASM would make a forward one four bytes long.
        Case{{0x74, 0x10}, "je      Label0003", true, ahead(), {"je      short Label0003"}, 2},
        Case{{0x74, 0x10}, "je      Label0003", true, behind(20), {"je      Label0003"}, 2},
        // Out of reach of the short form.
        Case{{0x74, 0x10}, "je      Label0003", false, behind(129),
             {"jne     $+5", "jmp     near ptr Label0003"}, 5},
        Case{{0x7F, 0x10}, "jg      Label0003", false, elsewhere(),
             {"jle     $+5", "jmp     near ptr Label0003"}, 5},
        Case{{0x74, 0x10}, "je      Label0003", true, elsewhere(), {"je      Label0003"}, 4},
        Case{{0x0F, 0x84, 0x00, 0x10}, "jz      Label0003", true, elsewhere(), {"jz      Label0003"}, 4}));

INSTANTIATE_TEST_SUITE_P(
    Loops, LabelledTransfer,
    ::testing::Values(
        Case{{0xE2, 0xFE}, "loop    Label0003", false, behind(40), {"loop    Label0003"}, 2},
        Case{{0xE3, 0x10}, "jcxz    Label0003", true, ahead(), {"jcxz    Label0003"}, 2},
        Case{{0xE0, 0xFE}, "loopne  Label0003", false, elsewhere(),
             {"loopne  $+4", "jmp     short $+5", "jmp     near ptr Label0003"}, 7}));

INSTANTIATE_TEST_SUITE_P(
    JumpsAndCalls, LabelledTransfer,
    ::testing::Values(
        // MASM keeps three bytes for a forward jmp; the short form keeps the code's length.
        Case{{0xEB, 0x10}, "jmp     Label0003", false, ahead(), {"jmp     short Label0003"}, 2},
        Case{{0xE9, 0x10, 0x00}, "jmp     Label0003", false, ahead(), {"jmp     Label0003"}, 3},
        Case{{0xEB, 0xF0}, "jmp     Label0003", false, behind(16), {"jmp     Label0003"}, 2},
        Case{{0xEB, 0x10}, "jmp     Label0003", false, elsewhere(), {"jmp     Label0003"}, 3},
        Case{{0xEA, 0x00, 0x00, 0x00, 0x30}, "jmp     Label0003", false, elsewhere(),
             {"jmp     Label0003"}, 3},
        Case{{0xE8, 0x00, 0x10}, "call    Label0003", false, elsewhere(), {"call    Label0003"}, 3},
        Case{{0x9A, 0x00, 0x00, 0x00, 0x30}, "call    Label0003", false, elsewhere(),
             {"call    Label0003"}, 3}));

// Where MASM would give the text another length, or a jump lands inside the bytes, the line is
// the code's own opcode as data, its distance worked out by MASM from the label.
ripper::TransferReach jumped_into(ripper::TransferReach r) {
  r.jumped_into = true;
  return r;
}

ripper::TransferReach keeping_length() {
  ripper::TransferReach r;
  r.keep_length = true;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    KeepTheirBytes, LabelledTransfer,
    ::testing::Values(
        // A near jmp back within a short reach: MASM would write EBh.
        Case{{0xE9, 0xF0, 0xFF}, "jmp     Label0003", false, behind(16),
             {"db      0E9h", "dw      Label0003-$-2"}, 3},
        Case{{0xE9, 0x00, 0xFF}, "jmp     Label0003", false, behind(300), {"jmp     Label0003"}, 3},
        Case{{0x0F, 0x84, 0xF0, 0xFF}, "jz      Label0003", true, behind(16),
             {"db      00Fh,084h", "dw      Label0003-$-2"}, 4},
        // A prefix MASM would leave out.
        Case{{0x64, 0x79, 0x0D}, "jns     Label0003", false, ahead(), {"db      064h,079h,Label0003-$-1"}, 3},
        Case{{0xF3, 0xEB, 0xF0}, "jmp     Label0003", false, behind(16), {"db      0F3h,0EBh,Label0003-$-1"}, 3},
        // A jump lands inside: the bytes as they were, as far as the short form reaches.
        Case{{0x73, 0x02}, "jnc     Label0003+1", false, jumped_into(ahead()), {"db      073h,Label0003+1-$-1"}, 2},
        Case{{0xE8, 0x10, 0x00}, "call    Label0003", false, jumped_into(elsewhere()),
             {"db      0E8h", "dw      Label0003-$-2"}, 3},
        Case{{0x73, 0x02}, "jnc     Label0003", false, jumped_into(behind(200)),
             {"jc      $+5", "jmp     near ptr Label0003"}, 5},
        // Far ones as near ones as long as they were, where a distance over them counts on it
        // (push cs, written before, is the fifth byte of a call).
        Case{{0xEA, 0x00, 0x00, 0x00, 0x30}, "jmp     Label0003", false, keeping_length(),
             {"db      02Eh,02Eh,0E9h", "dw      Label0003-$-2"}, 5},
        Case{{0x9A, 0x00, 0x00, 0x00, 0x30}, "call    Label0003", false, keeping_length(),
             {"db      02Eh,0E8h", "dw      Label0003-$-2"}, 4}));

}  // namespace
}  // namespace rip_test
