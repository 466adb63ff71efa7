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
  // 1030 conditional jumps, each to the instruction behind it: 1030 distinct targets.
  constexpr std::uint16_t jumps = 1030;
  for (std::uint16_t i = 0; i < jumps; ++i) put(0x1000, static_cast<std::uint16_t>(2 * i), {0x74, 0x00});
  put(0x1000, 2 * jumps, {0xC3});
  const std::string file = rip(0x1000, 0x0000, 2 * jumps + 1);
  EXPECT_EQ(tables->label_count, ripper::label_slots);
  EXPECT_EQ(tables->next_label_number, ripper::label_slots);
  EXPECT_EQ(tables->overflow.labels, jumps - ripper::label_slots);
  const auto b = body(file);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back(), instruction("ret"));
  EXPECT_EQ(std::count(b.begin(), b.end(), instruction("db      074h,000h")), jumps - 1023);
  EXPECT_NE(std::find(b.begin(), b.end(), "Label1022:"), b.end());
  EXPECT_EQ(last_messages(2), "Label table full: jumps and calls written as bytes: 7.\nAll done.\n");
  EXPECT_TRUE(file.ends_with("CSEG\tENDS\r\nEND"));
}

TEST_F(TableLimits, AFullCallTableTracesTheFirst255Routines) {
  // 260 near calls to 260 different returns.
  constexpr std::uint16_t calls = 260;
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
  // The main range and 254 routines fill range_table; the 255th routine finds no slot.
  EXPECT_EQ(tables->range_count, ripper::range_slots);
  EXPECT_EQ(tables->overflow.routines, 1);
  EXPECT_EQ(last_messages(3),
            "Call table full: calls to routines not traced: 5.\n"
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
  ASSERT_EQ(b.size(), 15u);
  EXPECT_EQ(b.front(), "Label0000:");
  EXPECT_EQ(b.back(), instruction("jmp     Label0000"));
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

TEST_F(TableLimits, ARoutineWithoutAReturnEndsAfterASegmentsWorth) {
  put(0x1000, 0x0000, {0x9A, 0x00, 0x00, 0x00, 0x20, 0xC3});  // call far 2000:0000: zeros
  const auto b = body(rip(0x1000, 0x0000, 0x0006));
  ASSERT_EQ(tables->range_count, 2);
  EXPECT_EQ(tables->range_table[1].end - tables->range_table[1].start, 0x10000u);
  EXPECT_EQ(std::count(b.begin(), b.end(), instruction("add     [bx+si],al")), 0x8000);
  const auto m = messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "   No return within 64 KB: the routine ends there."),
            m.end());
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
