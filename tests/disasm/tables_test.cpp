// The five tables: how they meet (group calls, the x87 escapes), and absence sits where the
// decoder's readers expect it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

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

// What the compiled check of each template alone cannot see: how the tables meet. Every "%gN"
// names a group that exists, and either the call carries the operands and its group holds bare
// mnemonics, or it carries none and every operation of the group reads the ModR/M operand
// itself; otherwise the operand would be shown twice, or its bytes not taken at all.
TEST(Tables, GroupCallsAndTheirGroupsAgreeOnTheOperands) {
  std::set<std::size_t> called;
  auto check_calls = [&](const auto& table, const char* name) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i].is_absent()) continue;
      const std::string_view text = table[i].text;
      const auto at = text.find("%g");
      if (at == std::string_view::npos) continue;
      SCOPED_TRACE(std::string(name) + "[" + std::to_string(i) + "] " + std::string(text));
      const auto group = static_cast<std::size_t>(text[at + 2] - '0');
      ASSERT_LT(group, disasm::group_table.size());
      called.insert(group);
      const bool call_has_operands = text.find('%', at + 3) != std::string_view::npos;
      for (const Template& operation : disasm::group_table[group]) {
        if (operation.is_absent()) continue;
        const std::string_view op = operation.text;
        const bool reads_operand =
            op.find("%E") != std::string_view::npos || op.find("%M") != std::string_view::npos;
        EXPECT_EQ(op.find('%') == std::string_view::npos, call_has_operands)
            << "group " << group << ": " << op;
        EXPECT_EQ(reads_operand, !call_has_operands) << "group " << group << ": " << op;
      }
    }
  };
  check_calls(disasm::opcode_table, "opcode_table");
  check_calls(disasm::opcode_table_0f, "opcode_table_0f");
  EXPECT_EQ(called.size(), disasm::group_table.size()) << "a group no opcode reaches";
}

// The escapes D8h-DFh reach the x87 tables by their own number, and a "*" template, the one that
// serves every r/m value, stands alone at the start of an x87 register entry and nowhere else.
TEST(Tables, TheX87EscapesAndTheirTemplatesLineUp) {
  for (int b = 0; b < 256; ++b) {
    const std::string_view text = disasm::opcode_table[static_cast<std::size_t>(b)].is_absent()
                                      ? ""
                                      : disasm::opcode_table[static_cast<std::size_t>(b)].text;
    const bool escape = b >= 0xD8 && b <= 0xDF;
    EXPECT_EQ(text.find("%f") != std::string_view::npos, escape) << std::hex << b;
    if (escape) {
      EXPECT_EQ(text, "%f" + std::to_string(b - 0xD8)) << std::hex << b;
    }
  }
  auto starred = [](const Template& t) { return !t.is_absent() && t.text[0] == '*'; };
  for (const Template& t : disasm::opcode_table) EXPECT_FALSE(starred(t)) << t.text;
  for (const Template& t : disasm::opcode_table_0f) EXPECT_FALSE(starred(t)) << t.text;
  for (const auto& group : disasm::group_table)
    for (const Template& t : group) EXPECT_FALSE(starred(t)) << t.text;
  for (const Template& t : disasm::x87_memory_table) EXPECT_FALSE(starred(t)) << t.text;
  for (std::size_t i = 0; i < disasm::x87_register_table.size(); ++i) {
    const auto& entry = disasm::x87_register_table[i];
    for (std::size_t rm = 1; rm < 8; ++rm) {
      EXPECT_FALSE(starred(entry.row[rm])) << i << "/" << rm;
      if (starred(entry.row[0])) {
        EXPECT_TRUE(entry.row[rm].is_absent()) << i << "/" << rm;
      }
    }
  }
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
