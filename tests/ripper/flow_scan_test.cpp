// The scan: which instructions get labels, how targets are worked out, and which routines are
// traced.
#include "rip_fixture.h"

namespace rip_test {
namespace {

using ripper::LabelEntry;

class FlowScan : public RipFixture {
 protected:
  const ripper::RipTables& t() const { return *tables; }
};

TEST_F(FlowScan, NumbersTargetsInOrderOfDiscoveryMainRangeFirst) {
  // 1000:0000 jmp 0006 / call 0010 / je 0006 / ret ; 1000:0010 jne 0000-relative to the routine
  put(0x1000, 0x0000, {0xEB, 0x04,               // jmp 0006: label 0
                       0xE8, 0x0B, 0x00,         // call 0010: label 1, routine
                       0x90,
                       0x74, 0xFE,               // je 0006 (itself): label 0 again
                       0xC3});
  put(0x1000, 0x0010, {0x74, 0x02, 0xC3, 0x90, 0xC3});  // je 0014: label 2; ret
  rip(0x1000, 0x0000, 0x0009);
  ASSERT_EQ(t().label_count, 4);
  EXPECT_EQ(t().label_table[0].number, 0);
  EXPECT_EQ(t().label_table[1].number, 1);
  EXPECT_EQ(t().label_table[2].number, 0) << "a second jump to one target shares its label";
  EXPECT_EQ(t().label_table[2].target, 0x10006u);
  EXPECT_EQ(t().label_table[3].number, 2) << "the traced routine's labels come after the main range's";
  EXPECT_EQ(t().label_table[3].target, 0x10014u);
  EXPECT_EQ(t().next_label_number, 3);
}

TEST_F(FlowScan, OneCallTableSlotPerTarget) {
  put(0x1000, 0x0000, {0xE8, 0x0D, 0x00,   // call 0010
                       0xE8, 0x0A, 0x00,   // call 0010
                       0x9A, 0x10, 0x00, 0x00, 0x10,  // call far 1000:0010, the same place
                       0xC3});
  put(0x1000, 0x0010, {0xC3});
  rip(0x1000, 0x0000, 0x000C);
  EXPECT_EQ(t().label_count, 3);
  ASSERT_EQ(t().call_count, 1);
  EXPECT_EQ(t().call_table[0], 0x10010u);
  EXPECT_EQ(t().label_table[2].number, t().label_table[0].number);
  EXPECT_EQ(t().range_count, 2);
}

TEST_F(FlowScan, CoveredTargetsAreNotTraced) {
  // The main range calls into itself; the routine it calls then calls into itself too.
  put(0x1000, 0x0000, {0xE8, 0x01, 0x00,   // call 0004, inside the main range
                       0xC3,
                       0xE8, 0x09, 0x00,   // call 0010
                       0xC3});
  put(0x1000, 0x0010, {0xE8, 0x00, 0x00,   // call 0013: inside this routine
                       0x90, 0xC3});
  rip(0x1000, 0x0000, 0x0008);
  // The call into the main range takes no call_table slot: only 0010, and 0013 (met while
  // 0010's walk was still open).
  ASSERT_EQ(t().call_count, 2);
  EXPECT_EQ(t().call_table[0], 0x10010u);
  EXPECT_EQ(t().range_count, 2) << "only 1000:0010 is walked";
  EXPECT_EQ(t().range_table[1].start, 0x10010u);
  EXPECT_EQ(t().range_table[1].end, 0x10015u);
  const auto m = messages();
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const std::string& s) { return s.starts_with("Tracing"); }), 1);
}

TEST_F(FlowScan, RoutinesFoundWhileTracingAreTracedInTheOrderFound) {
  put(0x1000, 0x0000, {0xE8, 0x0D, 0x00, 0xE8, 0x1A, 0x00, 0xC3});  // call 0010, call 0020
  put(0x1000, 0x0010, {0xE8, 0x1D, 0x00, 0xC3});                    // call 0030
  put(0x1000, 0x0020, {0xC3});
  put(0x1000, 0x0030, {0xCF});                                      // iret ends it too
  rip(0x1000, 0x0000, 0x0007);
  ASSERT_EQ(t().range_count, 4);
  EXPECT_EQ(t().range_table[1].start, 0x10010u);
  EXPECT_EQ(t().range_table[2].start, 0x10020u);
  EXPECT_EQ(t().range_table[3].start, 0x10030u);
  EXPECT_EQ(t().range_table[3].end, 0x10031u);
}

TEST_F(FlowScan, ARoutineWalkEndsAtAnyReturn) {
  const struct {
    std::initializer_list<std::uint8_t> routine;
    std::uint32_t length;
  } cases[] = {
      {{0xCB}, 1},                    // retf alone: [walk_base, walk_base + 1)
      {{0x90, 0xC2, 0x04, 0x00}, 4},  // ret 4
      {{0x90, 0xCA, 0x02, 0x00}, 4},  // retf 2
      {{0x75, 0x00, 0xCF}, 3},        // a jump is not followed; iret ends
  };
  for (const auto& c : cases) {
    services.mem.write_block({0x2000, 0}, std::vector<std::uint8_t>(16, 0x90));
    put(0x1000, 0x0000, {0x9A, 0x00, 0x00, 0x00, 0x20});  // call far 2000:0000
    put(0x2000, 0x0000, c.routine);
    rip(0x1000, 0x0000, 0x0005);
    ASSERT_EQ(t().range_count, 2);
    EXPECT_EQ(t().range_table[1].end - t().range_table[1].start, c.length);
  }
}

TEST_F(FlowScan, JumpAndCallMessagesShowTheOffsetBehindTheInstruction) {
  put(0x1000, 0x0102, {0x90, 0x90, 0x75, 0xFC,  // at 0104: jne 0102, message 0106
                       0xE8, 0x00, 0x00});      // at 0106: call 0109, message 0109
  put(0x1000, 0x0109, {0xE2, 0xFE, 0xC3});      // in the routine: loop, "   Found jump at 000B"
  rip(0x1000, 0x0102, 0x0109);
  const auto m = messages();
  ASSERT_GE(m.size(), 5u);
  EXPECT_EQ(m[1], "Found jump at 0106.");
  EXPECT_EQ(m[2], "Found call at 0109.");
  EXPECT_EQ(m[3], "Tracing call to 1010:0009...");
  EXPECT_EQ(m[4], "   Found jump at 000B.");
}

TEST_F(FlowScan, FarTargetsComeFromSegmentAndOffset) {
  put(0x1000, 0x0000, {0xEA, 0x34, 0x12, 0x00, 0x30,   // jmp far 3000:1234
                       0x9A, 0x00, 0x00, 0x00, 0x40});  // call far 4000:0000
  put(0x4000, 0x0000, {0xCB});
  put(0x3000, 0x1234, {0xCB});
  rip(0x1000, 0x0000, 0x000A);
  ASSERT_EQ(t().label_count, 2);
  EXPECT_EQ(t().label_table[0].target, 0x31234u);
  EXPECT_EQ(t().label_table[1].target, 0x40000u);
  // The call's target is entered as the scan meets it, the jump's once the range is walked.
  ASSERT_EQ(t().call_count, 2);
  EXPECT_EQ(t().call_table[0], 0x40000u);
  EXPECT_EQ(t().call_table[1], 0x31234u);
}

// A jump back past the bottom of memory wraps round its segment as IP does: from 0001:0008 a
// jump 12 bytes below address 0 goes to 0001:FFE4, linear FFF4h.
TEST_F(FlowScan, AJumpBelowAddressZeroWrapsRoundItsSegment) {
  put(0x1000, 0x0000, {0x9A, 0x08, 0x00, 0x01, 0x00});  // call far 0001:0008 (linear 18h)
  put(0x0001, 0x0008, {0xEB, 0xDA,                       // jmp short: 1Ah - 26h = -0Ch
                       0xCB});
  put(0x0001, 0xFFE4, {0xC3});
  rip(0x1000, 0x0000, 0x0005);
  ASSERT_EQ(t().label_count, 2);
  EXPECT_EQ(t().label_table[1].target, 0xFFF4u);
}

// IP wraps round the segment the code runs in: the main range's, or the one a far call entered.
TEST_F(FlowScan, NearTargetsWrapRoundTheSegmentOfTheCode) {
  put(0x1000, 0x0100, {0xE8, 0xFD, 0xEE,                // call: 0103h + EEFDh is 1000:F000
                       0x9A, 0x10, 0x00, 0x00, 0x20,    // call far 2000:0010
                       0xC3});
  put(0x1000, 0xF000, {0xC3});
  put(0x2000, 0x0010, {0xE8, 0xE0, 0xFF,                // call: 0013h - 20h is 2000:FFF3
                       0xCB});
  put(0x2000, 0xFFF3, {0xC3});
  rip(0x1000, 0x0100, 0x0109);
  ASSERT_EQ(t().label_count, 3);
  EXPECT_EQ(t().label_table[0].target, 0x1F000u);
  EXPECT_EQ(t().label_table[2].target, 0x2FFF3u);
  EXPECT_EQ(t().call_count, 3);
  EXPECT_EQ(t().range_count, 4) << "every call target is walked";
}

// A far target above 1 MiB (FFFF:0010 on) has no paragraph number of its own: the routine is read
// where it lies, in segment FFFFh, not from the bottom of memory.
TEST_F(FlowScan, ARoutineAboveOneMegabyteIsReadWhereItLies) {
  put(0x1000, 0x0000, {0x9A, 0x10, 0x00, 0xFF, 0xFF});  // call far FFFF:0010 (linear 100000h)
  put(0xFFFF, 0x0010, {0x74, 0x01,                       // je 0013: a label in the routine
                       0x90, 0xCB});                     // nop; retf
  put(0x0000, 0x0000, {0xC3});                           // what lies at linear 0: a bare ret
  rip(0x1000, 0x0000, 0x0005);
  ASSERT_EQ(t().call_count, 1);
  EXPECT_EQ(t().call_table[0], 0x100000u);
  ASSERT_EQ(t().label_count, 2);
  EXPECT_EQ(t().label_table[1].target, 0x100003u);
  EXPECT_EQ(t().label_table[1].source, 0x100000u);
}

// The text of a jump shows its target's distance from walk_base modulo 64 KB; the label goes to
// the place the processor would go.
TEST_F(FlowScan, BackwardJumpsLandBeforeTheWalkNotOneSegmentOn) {
  put(0x1000, 0x0100, {0xEB, 0xFA,          // jmp 00FC (4 bytes before the walk)
                       0xE8, 0xF0, 0xFF,    // call 00F5
                       0x74, 0xF9});        // je 0100: the walk's first byte ("0000")
  put(0x1000, 0x00F5, {0xC3});
  put(0x1000, 0x00FC, {0xC3});
  rip(0x1000, 0x0100, 0x0107);
  ASSERT_EQ(t().label_count, 3);
  EXPECT_EQ(t().label_table[0].target, 0x100FCu);
  EXPECT_EQ(t().label_table[1].target, 0x100F5u);
  EXPECT_EQ(t().label_table[2].target, 0x10100u);
}

// Only direct targets get labels: a register or memory operand names no place of its own.
TEST_F(FlowScan, TransfersThroughRegistersOrMemoryRecordNothing) {
  const std::initializer_list<std::uint8_t> cases[] = {
      {0xFF, 0xD3},                    // call bx
      {0xFF, 0x17},                    // call word ptr [bx]
      {0xFF, 0x1F},                    // call dword ptr [bx]
      {0xFF, 0xE3},                    // jmp bx
      {0xFF, 0xE0},                    // jmp ax
      {0xFF, 0x27},                    // jmp word ptr [bx]
      {0xFF, 0x2F},                    // jmp dword ptr [bx]
      {0x2E, 0xFF, 0x2E, 0x34, 0x12},  // jmp dword ptr cs:[01234h]
      {0x2E, 0xFF, 0x96, 0x00, 0x01},  // call word ptr cs:[bp+00100h]
  };
  for (const auto& bytes : cases) {
    services.mem.write_block({0x1000, 0}, std::vector<std::uint8_t>(8, 0x90));
    put(0x1000, 0x0000, bytes);
    rip(0x1000, 0x0000, 0x0001);
    EXPECT_EQ(t().label_count, 0) << disasm.out_buf;
    EXPECT_EQ(t().call_count, 0) << disasm.out_buf;
  }
}

TEST_F(FlowScan, ASecondRipStartsFromEmptyTables) {
  put(0x1000, 0x0000, {0xE8, 0x0D, 0x00, 0xC3});  // call 0010
  put(0x1000, 0x0010, {0x74, 0x00, 0xC3});
  put(0x2000, 0x0000, {0x75, 0xFE, 0xC3});        // jne 0000
  rip(0x1000, 0x0000, 0x0004);
  ASSERT_EQ(t().label_count, 2);
  const std::string second = rip(0x2000, 0x0000, 0x0003, "SECOND.ASM");
  EXPECT_EQ(t().label_count, 1);
  EXPECT_EQ(t().call_count, 0) << "nothing the first rip found is traced";
  EXPECT_EQ(t().range_count, 1);
  EXPECT_EQ(body(second), (std::vector<std::string>{"Label0000:", instruction("jne     Label0000"),
                                                    instruction("ret")}));
}

TEST_F(FlowScan, AnEmptyRangeRipsOneInstruction) {
  put(0x1000, 0x0000, {0xB8, 0x34, 0x12, 0x90});
  const std::string file = rip(0x1000, 0x0000, 0x0000);
  EXPECT_EQ(body(file), (std::vector<std::string>{instruction("mov     ax,01234h")}));
}

TEST_F(FlowScan, TheLastInstructionMayReachPastTheEnd) {
  put(0x1000, 0x0000, {0x90, 0xB8, 0x34, 0x12, 0x90});
  const std::string file = rip(0x1000, 0x0000, 0x0002);
  EXPECT_EQ(body(file), (std::vector<std::string>{instruction("nop"), instruction("mov     ax,01234h")}));
}

}  // namespace
}  // namespace rip_test
