// The five tables: every template is well formed, and absence sits where the decoder's readers
// expect it.
#include <gtest/gtest.h>

#include <set>

#include "disasm/group_table.h"
#include "disasm/opcode_table.h"
#include "disasm/opcode_table_0f.h"
#include "disasm/x87_memory_table.h"
#include "disasm/x87_register_table.h"

namespace {

using disasm::Template;

TEST(Tables, TemplateCheckRejectsWhatTheDecoderCannotRun) {
  EXPECT_TRUE(disasm::valid_template("add %Eb,%Gb"));
  EXPECT_TRUE(disasm::valid_template("%2 "));
  EXPECT_TRUE(disasm::valid_template("*fxch st,%GF"));
  EXPECT_FALSE(disasm::valid_template("add %Zb,%Gb")) << "unknown code letter";
  EXPECT_FALSE(disasm::valid_template("add %E")) << "code without its argument";
  EXPECT_FALSE(disasm::valid_template("Add %Eb")) << "upper case outside a code";
}

template <std::size_t N>
void expect_valid(const std::array<Template, N>& table, const char* name) {
  for (std::size_t i = 0; i < N; ++i)
    EXPECT_TRUE(disasm::valid_template(table[i].text)) << name << "[" << i << "]";
}

TEST(Tables, EveryTemplateIsWellFormed) {
  expect_valid(disasm::opcode_table, "opcode_table");
  expect_valid(disasm::opcode_table_0f, "opcode_table_0f");
  for (const auto& group : disasm::group_table) expect_valid(group, "group_table");
  expect_valid(disasm::x87_memory_table, "x87_memory_table");
  for (const auto& entry : disasm::x87_register_table) expect_valid(entry.row, "x87_register_table");
}

TEST(Tables, OnlyF1HasNoOneByteTemplate) {
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(disasm::opcode_table[static_cast<std::size_t>(b)].is_absent(), b == 0xF1) << b;
}

TEST(Tables, AbsentTwoByteOpcodes) {
  std::set<int> absent = {0x04, 0x25, 0x27, 0xA2, 0xA6, 0xA7, 0xAA, 0xAE, 0xB8, 0xB9};
  for (int b = 0x0A; b <= 0x0F; ++b) absent.insert(b);
  for (int b = 0x14; b <= 0x1F; ++b) absent.insert(b);
  for (int b = 0x28; b <= 0x7F; ++b) absent.insert(b);
  for (int b = 0xC2; b <= 0xC7; ++b) absent.insert(b);
  for (int b = 0xD0; b <= 0xFF; ++b) absent.insert(b);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(disasm::opcode_table_0f[static_cast<std::size_t>(b)].is_absent(), absent.count(b) == 1)
        << std::hex << b;
}

TEST(Tables, KeywordScanIsMadeWhenCompiled) {
  EXPECT_TRUE(disasm::opcode_table[0x00].clears_keyword);   // add %Eb,%Gb
  EXPECT_FALSE(disasm::opcode_table[0x80].clears_keyword);  // %g0 %Eb,%Ib
  EXPECT_TRUE(disasm::opcode_table[0x8C].clears_keyword);   // mov %Ew,%Sw
  EXPECT_FALSE(disasm::opcode_table[0xC7].clears_keyword);  // mov %Ev,%Iv
}

TEST(Tables, X87RegisterFormsByKind) {
  int none = 0, every_rm = 0, rows = 0;
  for (const auto& e : disasm::x87_register_table) {
    if (!e.present)
      ++none;
    else if (e.serves_every_rm())
      ++every_rm;
    else
      ++rows;
  }
  EXPECT_EQ(none, 8 + 2);  // all of D8, and D9 /0 and /3
  EXPECT_EQ(every_rm, 1 + 6 + 5 + 6);
  EXPECT_EQ(rows, 64 - none - every_rm);
  // A row whose first template is absent is still a row.
  const auto& fcompp_row = disasm::x87_register_table[6 * 8 + 3];
  EXPECT_TRUE(fcompp_row.present);
  EXPECT_FALSE(fcompp_row.serves_every_rm());
  EXPECT_STREQ(fcompp_row.row[1].text, "fcompp");
}

}  // namespace
