// The listing line as the code view prints it, and the state disasm_line leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/stream_console.h"
#include "decode_helper.h"

namespace {

// Keeps every write separately, to see when each part of a line was printed.
class RecordingConsole : public console::StreamConsole {
 public:
  void console_write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    StreamConsole::console_write(bytes);
  }
  std::vector<std::string> writes;
};

class ListingLine : public testing::Test {
 protected:
  void place(platform::FarAddress at, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      memory.write8(at.segment, static_cast<std::uint16_t>(at.offset + i), bytes[i]);
    state.fetch_base = at;
    state.fetch_count = 0;
    state.disasm_ip = at.offset;
  }
  platform::Memory memory;
  RecordingConsole screen;
  disasm::DisasmState state{memory, &screen};
};

TEST_F(ListingLine, QuietBuildsTheTextOnly) {
  place({0x1234, 0x0100}, {0x8B, 0x46, 0xFE});
  state.disasm_quiet = 1;
  EXPECT_EQ(disasm::disasm_line(state), 3);
  EXPECT_STREQ(state.out_buf, "mov     ax,[bp-002h]");
  EXPECT_EQ(state.out_ptr, 20u);
  EXPECT_EQ(state.out_column, 6);
  EXPECT_TRUE(screen.text().empty());
  EXPECT_EQ(state.fetch_count, 3);
  EXPECT_EQ(state.disasm_ip, 0x0103);
}

TEST_F(ListingLine, PrintsAddressBytesAndPaddedText) {
  place({0x1234, 0x0100}, {0x8B, 0x46, 0xFE});
  state.disasm_quiet = 0;
  EXPECT_EQ(disasm::disasm_line(state), 3);
  EXPECT_EQ(screen.text(), "1234:0100 8B46FE" + std::string(9, ' ') + "mov     ax,[bp-002h]" +
                               std::string(8, ' ') + "\n");
  EXPECT_STREQ(state.out_buf, "mov     ax,[bp-002h]        ");
  EXPECT_EQ(state.out_column, 43);
}

TEST_F(ListingLine, BytesArePrintedWhileDecodingBeforeTheText) {
  place({0x1234, 0x0100}, {0x8B, 0x46, 0xFE});
  state.disasm_quiet = 0;
  disasm::disasm_line(state);
  const std::vector<std::string> expected = {"1234:0100 ", "8B", "46", "FE", std::string(9, ' '),
                                             "mov     ax,[bp-002h]        \n"};
  EXPECT_EQ(screen.writes, expected);
}

TEST_F(ListingLine, NineByteInstructionGetsThreeBlanksAfterItsBytes) {
  // A negative width is printf's left-justified field: 2 x 9 - 15 blanks.
  place({0x1000, 0x0000}, {0x66, 0x81, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
  state.disasm_quiet = 0;
  EXPECT_EQ(disasm::disasm_line(state), 9);
  EXPECT_EQ(screen.text(), "1000:0000 668106341278563412   add     dword ptr [01234h],12345678 \n");
}

TEST_F(ListingLine, EightByteInstructionGetsOneBlank) {
  // A far call with a 66h prefix and a six-byte pointer.
  place({0x1000, 0x0000}, {0x66, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x00, 0xF0});
  state.disasm_quiet = 0;
  EXPECT_EQ(disasm::disasm_line(state), 8);
  EXPECT_EQ(screen.text().substr(10, 17), "669A7856341200F0 ");
  EXPECT_EQ(screen.text().substr(27), "call    F000:12345678       \n");
}

TEST_F(ListingLine, TextOf28OrMoreGetsOneTrailingBlank) {
  // «add     dword ptr [01234h],12345678» is 35 characters.
  place({0x1000, 0x0000}, {0x66, 0x81, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12});
  state.disasm_quiet = 0;
  disasm::disasm_line(state);
  EXPECT_STREQ(state.out_buf, "add     dword ptr [01234h],12345678 ");
  EXPECT_EQ(state.out_column, 35 + 16);
}

TEST_F(ListingLine, DbFormForTheOneAbsentFirstByte) {
  place({0x1000, 0x0000}, {0xF1});
  EXPECT_EQ(disasm::disasm_line(state), 1);
  EXPECT_STREQ(state.out_buf, "db      F1h");
}

TEST_F(ListingLine, ConsecutiveCallsWalkThroughMemory) {
  // mov ax,1234h / int 21h / ret
  place({0x0800, 0x0100}, {0xB8, 0x34, 0x12, 0xCD, 0x21, 0xC3});
  state.disasm_quiet = 0;
  for (int i = 0; i < 3; ++i) {
    disasm::disasm_line(state);
    screen.console_goto(1, screen.console_cursor_y());
  }
  EXPECT_EQ(screen.text(),
            "0800:0100 B83412         mov     ax,01234h           \n"
            "0800:0103 CD21           int     021h                \n"
            "0800:0105 C3             ret                         \n");
}

TEST_F(ListingLine, AddressAfterRenormalisationShowsTheNewSegment) {
  // Fifteen one-byte instructions from 1000:FFF0 take the cursor to FFFFh, where it moves to
  // 1FFF:000F; the instruction there is listed with that address.
  place({0x1000, 0xFFF0}, std::vector<std::uint8_t>(15, 0x90));
  memory.write8(0x1FFFF, 0xC3);
  state.disasm_quiet = 1;
  for (int i = 0; i < 15; ++i) disasm::disasm_line(state);
  EXPECT_EQ(state.fetch_base, (platform::FarAddress{0x1FFF, 0x000F}));
  EXPECT_EQ(state.fetch_count, 0);
  state.disasm_quiet = 0;
  disasm::disasm_line(state);
  EXPECT_EQ(screen.text().substr(0, 18), "1FFF:000F C3      ");
  EXPECT_STREQ(state.out_buf, "ret                         ");
}

TEST_F(ListingLine, InstructionAcrossTheSegmentEndReadsOnIntoTheNextSegment) {
  // mov ax,5678h with its opcode at 1000:FFFE: the immediate comes from 1FFF:000F and on, not
  // from 1000:0000.
  place({0x1000, 0xFFFE}, {0xB8});
  memory.write8(0x1FFFF, 0x78);
  memory.write8(0x20000, 0x56);
  memory.write8(0x10000, 0xEE);  // what a wrap inside the segment would read
  EXPECT_EQ(disasm::disasm_line(state), 3);
  EXPECT_STREQ(state.out_buf, "mov     ax,05678h");
  EXPECT_EQ(state.fetch_base, (platform::FarAddress{0x1FFF, 0x000F}));
  EXPECT_EQ(state.fetch_count, 2);
}

}  // namespace
