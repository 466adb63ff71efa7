// The rip that shows the whole road: a main range with a near call and a backward jump, a traced
// routine that makes a far call, and the far routine.
#include "rip_fixture.h"

#include "../support/screen_picture.h"
#include "console/text_console.h"

namespace rip_test {
namespace {

class WorkedExample : public RipFixture {
 protected:
  void SetUp() override {
    put(0x2000, 0x0100, {0x50, 0xE8, 0x08, 0x00, 0x75, 0xFA, 0x58, 0xC3});
    put(0x2000, 0x010C, {0x9A, 0x00, 0x00, 0x00, 0x30, 0xC3});
    put(0x3000, 0x0000, {0xCB});
  }
};

TEST_F(WorkedExample, PrintsItsProgressInOrder) {
  rip(0x2000, 0x0100, 0x0108);
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "Starting to rip at 2000:0100...",
                            "Found call at 0104.",
                            "Found jump at 0106.",
                            "Tracing call to 2010:000C...",
                            "   Found call at 0011.",
                            "Back from 2010:000C...",
                            "Tracing call to 3000:0000...",
                            "Back from 3000:0000...",
                            "Gathering data and dumping into file...",
                            "All done.",
                        }));
}

TEST_F(WorkedExample, WritesTheFileLineForLine) {
  const std::string file = rip(0x2000, 0x0100, 0x0108);
  std::vector<std::string> got = lines(file);
  ASSERT_GE(got.size(), 2u);
  EXPECT_TRUE(got[1].starts_with(";\t\t\t    ")) << got[1];
  EXPECT_NE(got[1].find("memsnatcher"), std::string::npos) << got[1];
  got[1] = "(credit)";
  const std::vector<std::string> expected = {
      ";\t\t\t\t MEMSNATCHER",
      "(credit)",
      "",
      "CSEG\tSEGMENT PUBLIC 'CODE'",
      "\tASSUME CS:CSEG",
      "",
      "START_OF_RIP:",
      "Label0001:",
      std::string(15, ' ') + "push    ax" + std::string(18, ' '),
      std::string(15, ' ') + "call    Label0000" + std::string(11, ' '),
      std::string(15, ' ') + "jne     Label0001" + std::string(11, ' '),
      std::string(15, ' ') + "pop     ax" + std::string(18, ' '),
      std::string(15, ' ') + "ret" + std::string(25, ' '),
      "Label0000:",
      std::string(15, ' ') + "push    cs" + std::string(19, ' '),
      std::string(15, ' ') + "call    Label0002" + std::string(11, ' '),
      std::string(15, ' ') + "ret" + std::string(25, ' '),
      "Label0002:",
      std::string(15, ' ') + "retf" + std::string(24, ' '),
      "CSEG\tENDS",
      "END",
  };
  EXPECT_EQ(got, expected);
  // Every line ends in CR LF but the last: the file ends in "END" itself.
  EXPECT_TRUE(file.ends_with("\r\nEND"));
  EXPECT_EQ(file.find('\n'), file.find("\r\n") + 1);
}

TEST_F(WorkedExample, FillsTheTablesInOrderOfDiscovery) {
  rip(0x2000, 0x0100, 0x0108);
  const ripper::RipTables& t = *tables;
  ASSERT_EQ(t.label_count, 3);
  EXPECT_EQ(t.label_table[0].target, 0x2010Cu);
  EXPECT_EQ(t.label_table[0].source, 0x20101u);
  EXPECT_EQ(t.label_table[0].number, 0);
  EXPECT_EQ(t.label_table[1].target, 0x20100u);
  EXPECT_EQ(t.label_table[1].number, 1);
  EXPECT_EQ(t.label_table[2].target, 0x30000u);
  EXPECT_EQ(t.label_table[2].source, 0x2010Cu);
  EXPECT_EQ(t.label_table[2].number, 2);
  ASSERT_EQ(t.call_count, 2);
  EXPECT_EQ(t.call_table[0], 0x2010Cu);
  EXPECT_EQ(t.call_table[1], 0x30000u);
  ASSERT_EQ(t.range_count, 3);
  EXPECT_EQ(t.range_table[0].start, 0x20100u);
  EXPECT_EQ(t.range_table[0].end, 0x20108u);
  EXPECT_EQ(t.range_table[1].start, 0x2010Cu);
  EXPECT_EQ(t.range_table[1].end, 0x20112u);
  EXPECT_EQ(t.range_table[2].start, 0x30000u);
  EXPECT_EQ(t.range_table[2].end, 0x30001u);
  EXPECT_NE(disasm.disasm_quiet, 0);
}

// On the screen the scan's messages vanish when the output starts: "All done." stands alone in
// the first row of the output area, and the cursor waits in column 1 of the row below.
TEST_F(WorkedExample, LeavesAllDoneAloneInTheOutputArea) {
  services.fill_screen('.', 0x07);
  console::TextConsole screen(services);
  screen.console_window(4, 5, 78, 21);
  screen.console_set_attribute(0x0F);
  ripper::rip_code({screen, services, disasm, *tables}, {0x2000, 0x0100, 0x0108, "RIP.ASM"});
  const std::string area = test_support::text_picture(services.mem, 3, 4, 77, 20);
  EXPECT_EQ(area, "All done." + std::string(75 - 9, ' ') + "\n" +
                      [] {
                        std::string rows;
                        for (int i = 0; i < 16; ++i) rows += std::string(75, ' ') + "\n";
                        return rows;
                      }());
  EXPECT_EQ(screen.console_cursor_x(), 1);
  EXPECT_EQ(screen.console_cursor_y(), 2);
}

TEST_F(WorkedExample, GoesThroughDosCreateWriteClose) {
  rip(0x2000, 0x0100, 0x0108);
  ASSERT_FALSE(services.log.empty());
  EXPECT_EQ(services.log.front(), "create RIP.ASM");
  EXPECT_EQ(services.count_calls("close"), 1u);
  EXPECT_TRUE(services.handles.empty());
}

}  // namespace
}  // namespace rip_test
