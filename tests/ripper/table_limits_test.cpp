// Where the rip meets the ends of its tables and of the segment: it stores nothing past a
// table's end, finishes its file, and says what it left out.
#include "rip_fixture.h"

namespace rip_test {
namespace {

class TableLimits : public RipFixture {
 protected:
  std::string last_messages(std::size_t n) const {
    const auto m = messages();
    std::string out;
    for (std::size_t i = m.size() > n ? m.size() - n : 0; i < m.size(); ++i) out += m[i] + "\n";
    return out;
  }
};

TEST_F(TableLimits, AFullLabelTableLeavesTheRestOfTheJumpsAsBytes) {
  // Conditional jumps, each to the instruction behind it, 7 more distinct targets than labels.
  constexpr std::uint16_t jumps = ripper::label_slots + 7;
  for (std::uint16_t i = 0; i < jumps; ++i) put(0x1000, static_cast<std::uint16_t>(2 * i), {0x74, 0x00});
  put(0x1000, 2 * jumps, {0xC3});
  const std::string file = rip(0x1000, 0x0000, 2 * jumps + 1);
  EXPECT_EQ(tables->label_count, ripper::label_slots);
  EXPECT_EQ(tables->next_label_number, ripper::label_slots);
  EXPECT_EQ(tables->overflow.labels, jumps - ripper::label_slots);
  const auto b = body(file);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back(), instruction("ret"));
  EXPECT_EQ(std::count(b.begin(), b.end(), instruction("db      074h,000h")), jumps - ripper::label_slots);
  EXPECT_NE(std::find(b.begin(), b.end(), "Label9998:"), b.end());
  EXPECT_EQ(last_messages(2), "Label table full: jumps and calls written as bytes: 7.\nAll done.\n");
  EXPECT_TRUE(file.ends_with("CSEG\tENDS\r\nEND"));
}

TEST_F(TableLimits, AFullCallTableTracesAsManyRoutinesAsItHolds) {
  // Near calls to as many different returns, 5 more than call_table holds.
  constexpr std::uint16_t calls = ripper::call_slots + 5;
  static_assert(3 * calls < 0x4000);
  for (std::uint16_t i = 0; i < calls; ++i) {
    const auto at = static_cast<std::uint16_t>(3 * i);
    const auto target = static_cast<std::uint16_t>(0x4000 + i);
    const auto rel = static_cast<std::uint16_t>(target - (at + 3));
    put(0x1000, at, {0xE8, static_cast<std::uint8_t>(rel), static_cast<std::uint8_t>(rel >> 8)});
    put(0x1000, target, {0xC3});
  }
  rip(0x1000, 0x0000, 3 * calls);
  EXPECT_EQ(tables->call_count, ripper::call_slots);
  EXPECT_EQ(tables->overflow.calls, calls - ripper::call_slots);
  EXPECT_EQ(tables->label_count, calls) << "every call still gets its label";
  // The main range and all routines but one fill range_table; the last routine finds no slot.
  EXPECT_EQ(tables->range_count, ripper::range_slots);
  EXPECT_EQ(tables->overflow.routines, 1);
  EXPECT_EQ(last_messages(3),
            "Call table full: calls and jumps not followed: 5.\n"
            "Range table full: routines not traced: 1.\n"
            "All done.\n");
}

TEST_F(TableLimits, AnEndBelowTheStartIsRefused) {
  put(0x1000, 0x0100, {0x90});
  EXPECT_EQ(rip(0x1000, 0x0200, 0x0100), "");
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "The end offset 0100 lies below the start offset 0200: nothing ripped."}));
  EXPECT_EQ(services.count_calls("create"), 0u);
}

// The fetch cursor moves to a higher segment when it reaches offset FFFFh and counts from 0
// again; the walk keeps its own count, so addresses, labels and the end test stay right.
TEST_F(TableLimits, AWalkOverTheSegmentEndKeepsItsAddresses) {
  for (std::uint16_t o = 0xFFF0; o < 0xFFFD; ++o) put(0x1000, o, {0x90});
  // jmp back to 1000:FFF0, whose last byte the cursor reads through 1FFF:000F.
  put(0x1000, 0xFFFD, {0xE9, 0xF0, 0xFF});
  const auto b = body(rip(0x1000, 0xFFF0, 0xFFFF));
  // The near jmp, which MASM would make a short one, keeps its three bytes: two lines.
  ASSERT_EQ(b.size(), 16u);
  EXPECT_EQ(b.front(), "Label0000:");
  EXPECT_EQ(b[14], instruction("db      0E9h"));
  EXPECT_EQ(b.back(), instruction("dw      Label0000-$-2"));
  ASSERT_EQ(tables->label_count, 1);
  EXPECT_EQ(tables->label_table[0].target, 0x1FFF0u);
  EXPECT_EQ(tables->label_table[0].source, 0x1FFFDu);
  EXPECT_EQ(messages()[1], "Found jump at 0000.");
}

TEST_F(TableLimits, ARangeStartingOnTheLastOffsetReadsOnLikeTheOthers) {
  put(0x1000, 0xFFFF, {0xB8});
  put(0x2000, 0x0000, {0x34, 0x12});
  EXPECT_EQ(body(rip(0x1000, 0xFFFF, 0xFFFF)), (std::vector<std::string>{instruction("mov     ax,01234h")}));
  EXPECT_EQ(messages().front(), "Starting to rip at 1000:FFFF...");
}

TEST_F(TableLimits, AWholeSegmentIsRippedToItsEnd) {
  services.mem.write_block({0x1000, 0}, std::vector<std::uint8_t>(0x10000, 0x90));
  const auto b = body(rip(0x1000, 0x0000, 0xFFFF));
  EXPECT_EQ(b.size(), 0xFFFFu);
}

// A routine's walk ends after the instruction that shows the memory holds no code, and the file
// and the screen say so; a lone zero-byte instruction in code is not such a place.
TEST_F(TableLimits, RoutineWalksEndWhereTheMemoryHoldsNoCode) {
  using Lines = std::vector<std::string>;
  const struct {
    std::initializer_list<std::uint8_t> routine;  // at 1000:0200
    Lines lines;                                   // the routine's lines in the file
    const char* progress;                          // "" for a walk that reaches its return
  } cases[] = {
      {{},
       {instruction("add     [bx+si],al"), instruction("add     [bx+si],al"),
        "; zero-filled memory, not code: the walk ends at 1000:0204"},
       "   Zero-filled memory, not code: the routine ends there."},
      {{0x90, 0xFF, 0xFF, 0x90, 0xC3},
       {instruction("nop"), instruction("db      0FFh,0FFh"),
        "; an invalid instruction, not code: the walk ends at 1000:0203"},
       "   An invalid instruction, not code: the routine ends there."},
      {{0x00, 0x00, 0xC3}, {instruction("add     [bx+si],al"), instruction("ret")}, ""},
  };
  for (const auto& c : cases) {
    put(0x1000, 0x0100, {0xE8, 0xFD, 0x00, 0xC3});  // call 0200
    put(0x1000, 0x0200, c.routine);
    Lines expected{instruction("call    Label0000"), instruction("ret"), "Label0000:"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(body(rip(0x1000, 0x0100, 0x0104)), expected);
    const Lines m = messages();
    if (*c.progress != '\0') {
      EXPECT_NE(std::find(m.begin(), m.end(), c.progress), m.end());
      EXPECT_EQ(last_messages(2), "Walks ended in memory that holds no code: 1.\nAll done.\n");
    } else {
      EXPECT_EQ(last_messages(2), "Gathering data and dumping into file...\nAll done.\n");
    }
    services.mem.write_block({0x1000, 0x0200}, std::vector<std::uint8_t>(8, 0));
  }
}

// The file holds at most one segment of code: the walk that would pass that ends, and no more
// routines are traced; their labels stand at the edge of the piece that names them.
TEST_F(TableLimits, NoMoreCodeThanOneSegmentHolds) {
  put(0x1000, 0x0000, {0x9A, 0x00, 0x00, 0x00, 0x20,    // call far 2000:0000: nops, no return
                       0x9A, 0x00, 0x00, 0x00, 0x30,    // call far 3000:0000
                       0xC3});
  services.mem.write_block({0x2000, 0}, std::vector<std::uint8_t>(0x10000, 0x90));
  put(0x3000, 0x0000, {0xCB});
  const auto b = body(rip(0x1000, 0x0000, 0x000B));
  // Two calls counted at five bytes each (push cs and a near call, which keeps the far call's
  // length where a distance needs it) and a ret leave 0FFF5h for nops.
  EXPECT_EQ(std::count(b.begin(), b.end(), instruction("nop")), 0xFFF5);
  EXPECT_EQ(b.back(), "; 64 KB of code, as much as one segment holds: the walk ends at 2FFF:0005");
  EXPECT_NE(std::find(b.begin(), b.end(), "Label0001:\t\t; not ripped: 3000:0000"), b.end());
  const auto m = messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "64 KB of code, as much as one segment holds: tracing stops."),
            m.end());
  EXPECT_EQ(last_messages(2),
            "64 KB of code, as much as one segment holds: routines not traced: 1.\nAll done.\n");
}

// Past FFFF:FFFF the processor runs on at FFFF:0000, which the cursor does not follow: the walk
// ends before an instruction that would reach that far, and what it writes is the memory it read.
TEST_F(TableLimits, AWalkEndsBeforeItWouldPassTheTopOfMemory) {
  put(0x1000, 0x0100, {0x9A, 0xF0, 0xFF, 0xFF, 0xFF, 0xC3});  // call far FFFF:FFF0
  for (std::uint16_t o = 0xFFF0; o < 0xFFFD; ++o) put(0xFFFF, o, {0x90});
  put(0xFFFF, 0xFFFD, {0xB8, 0x34});                           // mov ax,...: its last byte past it
  const auto b = body(rip(0x1000, 0x0100, 0x0106));
  EXPECT_EQ(std::count(b.begin(), b.end(), instruction("nop")), 13);
  EXPECT_EQ(b.back(), "; the code runs on past FFFF:FFFF: the walk ends at FFFF:FFFD");
  EXPECT_EQ(last_messages(2), "Walks ended at FFFF:FFFF: 1.\nAll done.\n");

  // Zeros below the top, and code where the cursor would land past it: the file shows the zeros.
  services.mem.write_block({0xFFFF, 0xFFF0}, std::vector<std::uint8_t>(16, 0));
  put(0x1000, 0x0000, {0xDC, 0x1B, 0xD4, 0x1B, 0x72, 0x00, 0xC3});
  EXPECT_EQ(body(rip(0x1000, 0x0100, 0x0106)),
            (std::vector<std::string>{
                std::string(15, ' ') + "push    cs" + std::string(19, ' '),
                instruction("call    Label0000"), instruction("ret"), "Label0000:",
                instruction("add     [bx+si],al"), instruction("add     [bx+si],al"),
                "; zero-filled memory, not code: the walk ends at FFFF:FFF4"}));
}

TEST_F(TableLimits, AFileThatCannotBeCreatedIsReportedAndNothingIsRipped) {
  services.fail_create = true;
  put(0x1000, 0x0000, {0xC3});
  EXPECT_EQ(rip(0x1000, 0x0000, 0x0001), "");
  EXPECT_EQ(services.count_calls("write"), 0u) << "the error code is no handle to write to";
  EXPECT_EQ(services.count_calls("close"), 0u);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages().back(), "Cannot create the file RIP.ASM: nothing ripped.");
}

}  // namespace
}  // namespace rip_test
