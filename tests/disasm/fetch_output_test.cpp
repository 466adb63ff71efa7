// The fetch cursor's caches and the output buffer's tab rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decode_helper.h"
#include "disasm/decoder.h"
#include "disasm/operands.h"

namespace {

// Drives the fetch cursor and the output buffer directly, without decoding an instruction. SetUp
// places two known bytes and points the cursor at them, and gtest builds a new fixture for each
// test, so caches, counters and buffer start fresh. Within a test the one state carries over, so
// the order of calls matters.
class FetchAndOutput : public testing::Test {
 protected:
  void SetUp() override {
    memory.write8(0x2000, 0, 0xAA);
    memory.write8(0x2000, 1, 0xBB);
    state.fetch_base = {0x2000, 0};
  }
  platform::Memory memory;
  disasm::DisasmState state{memory};
};

TEST_F(FetchAndOutput, ModrmIsFetchedOnceHoweverOftenAskedFor) {
  EXPECT_EQ(disasm::fetch_modrm(state), 0xAA);
  EXPECT_EQ(disasm::fetch_modrm(state), 0xAA);
  EXPECT_EQ(disasm::fetch_modrm(state), 0xAA);
  EXPECT_EQ(state.insn_length, 1);
  EXPECT_EQ(disasm::fetch_sib(state), 0xBB);
  EXPECT_EQ(disasm::fetch_sib(state), 0xBB);
  EXPECT_EQ(state.insn_length, 2);
  EXPECT_EQ(state.out_column, 4);
  EXPECT_EQ(state.disasm_ip, 2);
}

TEST_F(FetchAndOutput, CursorMovesToAHigherSegmentBeforeItWouldWrap) {
  state.fetch_base = {0x1000, 0xFFF0};
  memory.write8(0x1FFFF, 0x5A);
  // These read offsets FFF0h to FFFDh and leave the base alone. The fifteenth fetch brings the
  // cursor to FFFFh, and linear 1FFFFh is then expressed as 1FFF:000F.
  for (int i = 0; i < 14; ++i) disasm::fetch_byte(state);
  EXPECT_EQ(state.fetch_base, (platform::FarAddress{0x1000, 0xFFF0}));
  disasm::fetch_byte(state);  // the byte at FFFEh
  EXPECT_EQ(state.fetch_base, (platform::FarAddress{0x1FFF, 0x000F}));
  EXPECT_EQ(state.fetch_count, 0);
  EXPECT_EQ(disasm::fetch_byte(state), 0x5A);
}

TEST_F(FetchAndOutput, TabRule) {
  struct Case {
    const char* before;
    std::size_t first_tab_ends_at;
  };
  // Seven characters get one blank; eight already fill the first stop, so the tab runs on to 16.
  for (const Case c : {Case{"", 8}, Case{"db", 8}, Case{"<invalid>", 16}, Case{"1234567", 8},
                       Case{"12345678", 16}}) {
    // The previous case's text stays in the buffer, so the appends must terminate the new, perhaps
    // shorter, text themselves.
    state.out_ptr = 0;
    state.tab_expanded = false;
    disasm::out_text(state, c.before);
    disasm::out_char(state, '\t');
    EXPECT_EQ(state.out_ptr, c.first_tab_ends_at) << c.before;
    disasm::out_char(state, '\t');
    EXPECT_EQ(state.out_ptr, c.first_tab_ends_at + 1) << "a second tab is one blank";
    EXPECT_EQ(std::string(state.out_buf), std::string(c.before) +
                                              std::string(c.first_tab_ends_at + 1 - std::strlen(c.before), ' '));
  }
}

TEST_F(FetchAndOutput, AppendingStopsAtTheEndOfTheBuffer) {
  // The ripper appends with out_char and out_printf between instructions.
  for (int i = 0; i < 150; ++i) disasm::out_char(state, 'x');
  EXPECT_EQ(state.out_ptr, disasm::out_buf_size - 1);
  EXPECT_EQ(state.out_buf[disasm::out_buf_size - 1], '\0');
  disasm::out_printf(state, "%04d", 1234);
  disasm::out_char(state, '\t');
  EXPECT_EQ(std::strlen(state.out_buf), disasm::out_buf_size - 1);

  // Positions 8 to 12 keep five x's, 0007 fills 13 to 16, and a terminator at 17 must hide the old
  // tail.
  state.out_ptr = 13;
  state.out_buf[13] = '\0';
  disasm::out_printf(state, "%04d", 7);
  EXPECT_STREQ(state.out_buf + 8, "xxxxx0007");
  EXPECT_EQ(state.out_ptr, 17u);
}

TEST_F(FetchAndOutput, FormatAddress) {
  // With true, a high word of 0000h or FFFFh is dropped and another one becomes the part before
  // the colon.
  EXPECT_STREQ(disasm::format_address(state, 0x00001234, true), "1234");
  EXPECT_STREQ(disasm::format_address(state, 0xFFFF1234, true), "1234");
  EXPECT_STREQ(disasm::format_address(state, 0x00021234, true), "0002:1234");
  EXPECT_STREQ(disasm::format_address(state, 0x00021234, false), "00021234");
}

}  // namespace
