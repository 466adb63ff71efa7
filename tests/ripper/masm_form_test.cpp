// The file's form of single instructions: what MASM 5.10 reads as the instruction the bytes are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../disasm/corpus.h"
#include "disasm/disasm.h"
#include "ripper/masm_form.h"

namespace rip_test {
namespace {

struct Case {
  std::vector<std::uint8_t> bytes;
  std::string form;
  std::string text = {};  // instead of the disassembler's text
};

void PrintTo(const Case& c, std::ostream* os) {
  for (const std::uint8_t b : c.bytes) *os << std::hex << int{b} << ' ';
  *os << "-> " << c.form;
}

std::string disassembled(const std::vector<std::uint8_t>& bytes) {
  static platform::Memory memory;
  for (std::size_t i = 0; i < 32; ++i)
    memory.write8(static_cast<std::uint32_t>(0x10000 + i), i < bytes.size() ? bytes[i] : 0);
  disasm::DisasmState d(memory);
  d.fetch_base = {0x1000, 0};
  d.disasm_quiet = 1;
  disasm::disasm_line(d);
  return d.out_buf;
}

std::string form_of(const Case& c) {
  ripper::LineText out;
  const std::string text = c.text.empty() ? disassembled(c.bytes) : c.text;
  ripper::masm_form(text, c.bytes, out);
  return std::string(out.view());
}

class MasmForm : public ::testing::TestWithParam<Case> {};

TEST_P(MasmForm, ReadsBackAsTheSameInstruction) {
  EXPECT_EQ(form_of(GetParam()), GetParam().form) << disassembled(GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    KeptAsTheyAre, MasmForm,
    ::testing::Values(Case{{0x8B, 0x46, 0xFE}, "mov     ax,[bp-002h]"},
                      Case{{0x26, 0x8B, 0x07}, "mov     ax,es:[bx]"},
                      Case{{0x26, 0xA1, 0x34, 0x12}, "mov     ax,es:[01234h]"},
                      Case{{0xF3, 0xA4}, "repe    movsb"},
                      Case{{0xF3, 0x66, 0xA7}, "repe    cmpsd "},
                      Case{{0xF0, 0x87, 0x07}, "lock    xchg [bx],ax"},
                      Case{{0xF0, 0xFF, 0x07}, "lock    inc word ptr [bx]"},
                      Case{{0xD4, 0x0A}, "aam     ; 00Ah"},
                      Case{{0x6B, 0xC3, 0x05}, "imul    ax,bx,00005h"},
                      Case{{0xDE, 0xC1}, "faddp   st(1),st"},
                      Case{{0x9B}, "fwait"},
                      Case{{0x2E, 0xFF, 0x2E, 0x34, 0x12}, "jmp     dword ptr cs:[01234h]"}));

// Encodings MASM 5.10 would write back in fewer bytes, or without a prefix the text does not
// show: each keeps its bytes, so every line of a rip is as long as the code it came from.
Case as_bytes(std::vector<std::uint8_t> bytes) {
  Case c{bytes, "db      "};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char b[8];
    std::snprintf(b, sizeof b, "%s0%02Xh", i == 0 ? "" : ",", bytes[i]);
    c.form += b;
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    KeptLongerThanMasmWritesThem, MasmForm,
    ::testing::Values(as_bytes({0x8B, 0x87, 0x05, 0x00}),        // [bx+0005h]: a byte will do
                      as_bytes({0x8B, 0x47, 0x00}),              // [bx+00h]: none will do
                      as_bytes({0x67, 0x8B, 0x80, 0x05, 0x00, 0x00, 0x00}),  // [eax+00000005h]
                      as_bytes({0x67, 0x8B, 0x04, 0x20}),        // [eax] with a scale byte
                      as_bytes({0x81, 0xC3, 0x01, 0x00}),        // add bx,1: 83h
                      as_bytes({0x81, 0xC0, 0x34, 0x12}),        // add ax,1234h: 05h
                      as_bytes({0x80, 0xC0, 0x12}),              // add al,12h: 04h
                      as_bytes({0x66, 0x05, 0xFF, 0xFF, 0xFF, 0xFF}),  // add eax,-1: 83h
                      as_bytes({0x69, 0xC3, 0x05, 0x00}),        // imul ax,bx,5: 6Bh
                      as_bytes({0x68, 0x05, 0x00}),              // push 5: 6Ah
                      as_bytes({0xC1, 0xE0, 0x01}),              // shl ax,1: D1h
                      as_bytes({0xC2, 0x00, 0x00}),              // ret 0: C3h
                      as_bytes({0xF7, 0xC0, 0x34, 0x12}),        // test ax,1234h: A9h
                      as_bytes({0xC7, 0xC3, 0x34, 0x12}),        // mov bx,1234h: BBh
                      as_bytes({0xFF, 0xC3}),                    // inc bx: 43h
                      as_bytes({0x8F, 0xC3}),                    // pop bx: 5Bh
                      as_bytes({0x87, 0xD8}),                    // xchg ax,bx: 93h
                      as_bytes({0x8B, 0x06, 0x34, 0x12}),        // mov ax,[1234h]: A1h
                      as_bytes({0x2E, 0x43}),                    // cs: on inc bx
                      as_bytes({0x3E, 0x8B, 0x07}),              // ds: with bx
                      as_bytes({0x36, 0x8B, 0x46, 0x02}),        // ss: with bp
                      as_bytes({0x2E, 0x8D, 0x07}),              // cs: on lea
                      as_bytes({0x26, 0x26, 0x8B, 0x07}),        // es: twice
                      as_bytes({0x66, 0x0C, 0x69}),              // 66h on a byte operation
                      as_bytes({0x67, 0x50}),                    // 67h with no address
                      as_bytes({0x3E, 0xA4}),                    // ds: on movsb
                      as_bytes({0x65, 0x6D})));                  // gs: on insw

INSTANTIATE_TEST_SUITE_P(
    AsShortAsMasmWritesThem, MasmForm,
    ::testing::Values(Case{{0x8B, 0x87, 0x80, 0x00}, "mov     ax,[bx+00080h]"},
                      Case{{0x8B, 0x46, 0x00}, "mov     ax,[bp]"},
                      Case{{0x83, 0xC0, 0xFF}, "add     ax,0FFFFh"},
                      Case{{0x05, 0xFF, 0xFF}, "add     ax,0FFFFh"},
                      Case{{0x81, 0xC3, 0x80, 0x00}, "add     bx,00080h"},
                      Case{{0x2E, 0x8B, 0x46, 0x02}, "mov     ax,cs:[bp+002h]"}));

// MASM reads brackets round a constant as the constant: "mov ax,[01234h]" would load 1234h.
INSTANTIATE_TEST_SUITE_P(
    DirectAddressesNameTheirSegment, MasmForm,
    ::testing::Values(Case{{0x8B, 0x1E, 0x34, 0x12}, "mov     bx,ds:[01234h]"},
                      Case{{0xA1, 0x34, 0x12}, "mov     ax,ds:[01234h]"},
                      Case{{0xA2, 0x34, 0x12}, "mov     ds:[01234h],al"},
                      Case{{0xC7, 0x06, 0x34, 0x12, 0x78, 0x56}, "mov     word ptr ds:[01234h],05678h"},
                      Case{{0x67, 0x8B, 0x1D, 0x78, 0x56, 0x34, 0x12}, "mov     bx,ds:[012345678h]"},
                      Case{{0x67, 0x8B, 0x04, 0x8D, 0x00, 0x10, 0x00, 0x00}, "mov     ax,[01000h+ecx*4]"},
                      Case{{0x67, 0xA1, 0x00, 0x00, 0xFF, 0xFF}, "mov     ax,ds:[0FFFF0000h]"},
                      Case{{0xFF, 0x26, 0x34, 0x12}, "jmp     word ptr ds:[01234h]"}));

// The disassembler's 32-bit numbers are bare hex digits, which MASM reads as decimal or as a
// name; the file gives them a leading digit and an "h".
INSTANTIATE_TEST_SUITE_P(
    Numbers32, MasmForm,
    ::testing::Values(Case{{0x66, 0xB8, 0x78, 0x56, 0x34, 0x12}, "mov     eax,012345678h"},
                      Case{{0x66, 0xB8, 0x78, 0x56, 0x00, 0x00}, "mov     eax,05678h"},
                      Case{{0x66, 0xB8, 0x78, 0x56, 0xFF, 0xFF}, "mov     eax,0FFFF5678h"},
                      Case{{0x66, 0x83, 0xC0, 0xFE}, "add     eax,0FFFFFFFEh"},
                      Case{{0x66, 0x81, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12},
                           "add     dword ptr ds:[01234h],012345678h"},
                      Case{{0x66, 0x6B, 0xC3, 0x05}, "imul    eax,ebx,00005h"},
                      Case{{0x66, 0x0F, 0xBA, 0xE0, 0x05}, "bt      eax,005h"},
                      Case{{0x67, 0x8B, 0x85, 0x00, 0x01, 0x00, 0x00}, "mov     ax,[ebp+000000100h]"},
                      Case{{0x67, 0xDD, 0x05, 0xAD, 0xDE, 0x00, 0x00}, "fld     qword ptr ds:[0DEADh]"},
                      Case{{0xF0, 0x66, 0x81, 0x07, 0x00, 0x00, 0x01, 0x00}, "lock    add dword ptr [bx],000010000h"}));

// MASM's x87 names carry no size; the operand does. The stores of state and the initialisation
// are MASM's no-wait names, which are the bytes as they stand.
INSTANTIATE_TEST_SUITE_P(
    Coprocessor, MasmForm,
    ::testing::Values(Case{{0xDD, 0x07}, "fld     qword ptr [bx]"},
                      Case{{0xDD, 0x06, 0x34, 0x12}, "fld     qword ptr ds:[01234h]"},
                      Case{{0xD9, 0x07}, "fld     dword ptr [bx]"},
                      Case{{0xDB, 0x2F}, "fld     tbyte ptr [bx]"},
                      Case{{0xDB, 0x3F}, "fstp    tbyte ptr [bx]"},
                      Case{{0xDE, 0x07}, "fiadd   word ptr [bx]"},
                      Case{{0xDF, 0x2F}, "fild    qword ptr [bx]"},
                      Case{{0xDF, 0x27}, "fbld    tbyte ptr [bx]"},
                      Case{{0xDC, 0x67, 0x02}, "fsub    qword ptr [bx+002h]"},
                      Case{{0xD8, 0xC1}, "fadd    st,st(1)"},
                      Case{{0xD8, 0xD1}, "fcom    st(1)"},
                      Case{{0xD9, 0xC9}, "fxch    st(1)"},
                      Case{{0xDB, 0xE3}, "fninit"},
                      Case{{0xDB, 0xE2}, "fnclex"},
                      Case{{0xDF, 0xE0}, "fnstsw  ax"},
                      Case{{0xD9, 0x3F}, "fnstcw  [bx]"},
                      Case{{0xDD, 0x37}, "fnsave  [bx]"}));

// The long form is the only one in which MASM takes a segment override.
INSTANTIATE_TEST_SUITE_P(
    StringOverrides, MasmForm,
    ::testing::Values(Case{{0x26, 0xA4}, "movs    byte ptr es:[di],byte ptr es:[si]"},
                      Case{{0xF3, 0x2E, 0xA5}, "repe    movs word ptr es:[di],word ptr cs:[si]"},
                      Case{{0x2E, 0xAC}, "lods    byte ptr cs:[si]"},
                      Case{{0x26, 0xA6}, "cmps    byte ptr es:[si],byte ptr es:[di]"},
                      Case{{0x2E, 0x6E}, "outs    dx,byte ptr cs:[si]"},
                      Case{{0x26, 0xAA}, "db      026h,0AAh"}));

INSTANTIATE_TEST_SUITE_P(
    Sized, MasmForm,
    ::testing::Values(Case{{0x0F, 0xB6, 0x07}, "movzx   ax,byte ptr [bx]"},
                      Case{{0x66, 0x0F, 0xBF, 0x07}, "movsx   eax,word ptr [bx]"},
                      Case{{0x0F, 0xA4, 0x07, 0x03}, "shld    word ptr [bx],ax,003h"},
                      Case{{0x66, 0x0F, 0xAD, 0x07}, "shrd    dword ptr [bx],eax,cl"},
                      Case{{0x0F, 0xB6, 0xC0}, "movzx   ax,al"},
                      Case{{0x62, 0x07}, "bound   ax,dword ptr [bx]"},
                      Case{{0x0F, 0x20, 0xC0}, "mov     eax,cr0"},
                      Case{{0x0F, 0x23, 0xF8}, "mov     dr7,eax"}));

// What MASM has no words for, or words so that other bytes come out, goes in as data.
INSTANTIATE_TEST_SUITE_P(
    AsBytes, MasmForm,
    ::testing::Values(Case{{0xF1}, "db      0F1h"},
                      Case{{0x0F, 0xFF}, "db      00Fh,0FFh"},
                      Case{{0xD6}, "db      0D6h"},
                      Case{{0x0F, 0x05}, "db      00Fh,005h"},
                      Case{{0x0F, 0xC8}, "db      00Fh,0C8h"},
                      Case{{0x0F, 0xC1, 0x07}, "db      00Fh,0C1h,007h"},
                      Case{{0xCD, 0x03}, "db      0CDh,003h"},
                      Case{{0xD4, 0x10}, "db      0D4h,010h"},
                      Case{{0xD9, 0x2F}, "db      0D9h,02Fh"},
                      Case{{0xDD, 0xC1}, "db      0DDh,0C1h"},
                      Case{{0x8D, 0xC0}, "db      08Dh,0C0h"},
                      Case{{0xFF, 0xD8}, "db      0FFh,0D8h"},
                      Case{{0x0F, 0xB2, 0xC0}, "db      00Fh,0B2h,0C0h"},
                      // MASM would take the text of C6h /1 for the move of C6h /0.
                      Case{{0xC6, 0x0E, 0x34, 0x12, 0x05}, "db      0C6h,00Eh,034h,012h,005h"},
                      Case{{0x8F, 0xC8}, "db      08Fh,0C8h"},
                      Case{{0x66, 0x98}, "db      066h,098h"},
                      Case{{0x66, 0xC3}, "db      066h,0C3h"},
                      Case{{0x66, 0xFF, 0x17}, "db      066h,0FFh,017h"},
                      Case{{0x67, 0xAC}, "db      067h,0ACh"},
                      Case{{0x67, 0xE2, 0xFE}, "db      067h,0E2h,0FEh"},
                      Case{{0xF3, 0x90}, "db      0F3h,090h"},
                      Case{{0x0F, 0x20, 0xC8}, "db      00Fh,020h,0C8h"},
                      Case{{0x0F, 0x24, 0xC0}, "db      00Fh,024h,0C0h"},
                      Case{{0x8E, 0xC8}, "db      08Eh,0C8h"},
                      Case{{0x87, 0xC0}, "db      087h,0C0h"},
                      Case{{0xD9, 0xD0}, "db      0D9h,0D0h"},
                      Case{{0xD9, 0xF6}, "db      0D9h,0F6h"},
                      Case{{0xD9, 0xF7}, "db      0D9h,0F7h"},
                      Case{{0xDC, 0xC0}, "db      0DCh,0C0h"},
                      Case{{0x0F, 0xBF, 0x07}, "db      00Fh,0BFh,007h"},
                      Case{{0x66, 0x0F, 0x02, 0x07}, "db      066h,00Fh,002h,007h"},
                      Case{{0x66, 0x68, 0x12, 0x13, 0x14, 0x15}, "db      066h,068h,012h,013h,014h,015h"},
                      Case{{0xF0, 0xD8, 0x02}, "db      0F0h,0D8h,002h"},
                      Case{{0xF0, 0x04, 0x12}, "db      0F0h,004h,012h"},
                      // A direct jump or call that got no label (a full label table).
                      Case{{0xE8, 0x00, 0x00}, "db      0E8h,000h,000h"},
                      Case{{0x74, 0xFE}, "db      074h,0FEh"}));

// The fast path writes an instruction as the disassembler reads it, judged by its opcode's facts
// alone; over every instruction of the corpus programs, read in a row from the start and from
// every offset, the full rules give the same line wherever it does.
TEST(MasmFormFastPath, AgreesWithEveryRuleOverTheCorpus) {
  const auto programs = disasm_test::msdos_programs();
  if (programs.empty()) GTEST_SKIP() << "no corpus at " << disasm_test::corpus_dir();
  static platform::Memory memory;
  long instructions = 0;
  long plain = 0;
  int disagreements = 0;
  for (const auto& p : programs) {
    const std::size_t size = std::min<std::size_t>(p.code.size(), 0xFFF0);
    for (std::size_t i = 0; i < 0x10000; ++i)
      memory.write8(0x20000 + static_cast<std::uint32_t>(i), i < size ? p.code[i] : 0);
    disasm::DisasmState d(memory);
    const auto check = [&](std::size_t at) {
      d.fetch_base = {0x2000, static_cast<std::uint16_t>(at)};
      d.fetch_count = 0;
      d.disasm_ip = static_cast<std::uint16_t>(at);
      const std::uint8_t length = disasm::disasm_line(d);
      const std::span<const std::uint8_t> bytes(p.code.data() + at, std::min<std::size_t>(length, size - at));
      ripper::LineText fast;
      ripper::LineText every;
      const bool took_fast_path = ripper::masm_form(d.out_buf, bytes, fast) == ripper::FormPath::plain;
      ++instructions;
      if (!took_fast_path) return length;
      ++plain;
      ripper::masm_form(d.out_buf, bytes, every, ripper::FormRules::every);
      if (fast.view() != every.view() && ++disagreements <= 20)
        ADD_FAILURE() << p.name << "+" << at << ": fast \"" << fast.view() << "\", every rule \""
                      << every.view() << "\"";
      return length;
    };
    for (std::size_t at = 0; at < size;) at += check(at);
    for (std::size_t at = 0; at < size; ++at) check(at);
  }
  EXPECT_EQ(disagreements, 0);
  EXPECT_GT(plain, instructions / 2);
  std::printf("%ld instructions, %ld of them on the fast path\n", instructions, plain);
}

}  // namespace
}  // namespace rip_test
