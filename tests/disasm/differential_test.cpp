// Instruction lengths against the processor: Capstone (16-bit mode, which gives the true length
// of every documented 8086-80486 encoding) at every offset of the code of real DOS programs, and
// the lengths recorded on real processors in the instruction vectors. Every disagreement must be
// one of the chosen conventions listed here, each with why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "capstone_lengths.h"
#include "corpus.h"
#include "decode_helper.h"
#include "disasm/opcode_table_0f.h"

namespace {

using disasm_test::Capstone;

// The index of the opcode byte after any prefixes.
std::size_t opcode_index(const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  while (i + 1 < n) {
    switch (b[i]) {
      case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
      case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3: ++i; continue;
      default: return i;
    }
  }
  return i;
}

int reg_of(std::uint8_t modrm) { return (modrm >> 3) & 7; }

enum class Scope { everywhere, the_8086 };

struct Convention {
  Scope scope;
  const char* name;
  const char* why;
  bool (*applies)(const std::uint8_t* b, std::size_t n);
  long seen = 0;
};

// Where the decoder knowingly reads bytes otherwise than a later processor or the 8086 does.
std::vector<Convention> conventions() {
  return {
      {Scope::everywhere, "two-byte opcode of a later processor",
       "0F xx with no template (MMX, SSE, CMOVcc, VMX, hint NOPs ...) is no 8086-80486 "
       "instruction; it shows as <invalid> with the two opcode bytes, as the 80486 reads it",
       [](const std::uint8_t* b, std::size_t n) {
         const std::size_t i = opcode_index(b, n);
         return i + 1 < n && b[i] == 0x0F && disasm::opcode_table_0f[b[i + 1]].is_absent();
       }},
      {Scope::everywhere, "register form of les/lds",
       "C4/C5 with mod 3 is a VEX prefix on processors with AVX; the 80486 refuses it after "
       "the ModR/M byte, where it shows as <invalid>",
       [](const std::uint8_t* b, std::size_t n) {
         const std::size_t i = opcode_index(b, n);
         return i + 1 < n && (b[i] == 0xC4 || b[i] == 0xC5) && (b[i + 1] >> 6) == 3;
       }},
      {Scope::the_8086, "opcode that differs on the 8086",
       "60h-6Fh (Jcc aliases), 0Fh (pop cs), C0h/C1h and C8h/C9h (ret aliases) follow the "
       "8086 in its vectors; the decoder reads them as the 80186 and later do",
       [](const std::uint8_t* b, std::size_t n) {
         // The 8086 knows only the segment, lock and repeat prefixes.
         std::size_t i = 0;
         while (i + 1 < n && (b[i] == 0x26 || b[i] == 0x2E || b[i] == 0x36 || b[i] == 0x3E ||
                              (b[i] >= 0xF0 && b[i] <= 0xF3)))
           ++i;
         const std::uint8_t op = b[i];
         return (op >= 0x60 && op <= 0x6F) || op == 0x0F || op == 0xC0 || op == 0xC1 ||
                op == 0xC8 || op == 0xC9;
       }},
      {Scope::everywhere, "group entry the 80286 and later refuse",
       "FE /2-/7 and FF /7 (push aliases on the 8086) fault on the 80286 and later; they show "
       "as <invalid> after the ModR/M byte",
       [](const std::uint8_t* b, std::size_t n) {
         const std::size_t i = opcode_index(b, n);
         return i + 1 < n && ((b[i] == 0xFE && reg_of(b[i + 1]) >= 2) ||
                              (b[i] == 0xFF && reg_of(b[i + 1]) == 7));
       }},
      {Scope::everywhere, "refused register form or reg field",
       "the processor faults on bound/lea/les/lds with a register and on 8F/C6/C7 with a reg "
       "field other than 0, after the bytes it happened to fetch; they show as <invalid> with "
       "the bytes of the operands the documented form names",
       [](const std::uint8_t* b, std::size_t n) {
         const std::size_t i = opcode_index(b, n);
         if (i + 1 >= n) return false;
         const std::uint8_t op = b[i], modrm = b[i + 1];
         if ((op == 0x62 || op == 0x8D || op == 0xC4 || op == 0xC5) && (modrm >> 6) == 3)
           return true;
         return (op == 0x8F || op == 0xC6 || op == 0xC7) && reg_of(modrm) != 0;
       }},
  };
}

Convention* explain(std::vector<Convention>& list, const std::uint8_t* b, std::size_t n,
                    bool on_8086 = false) {
  for (Convention& c : list)
    if ((c.scope == Scope::everywhere || on_8086) && c.applies(b, n)) return &c;
  return nullptr;
}

std::string hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X ", p[i]);
    s += b;
  }
  return s;
}

void print_conventions(const std::vector<Convention>& list) {
  for (const Convention& c : list)
    if (c.seen > 0) std::printf("  %6ld  %s: %s\n", c.seen, c.name, c.why);
}

// Places a program in memory and decodes at any offset of it.
class Walker {
 public:
  explicit Walker(const std::vector<std::uint8_t>& code) : state_(memory_) {
    for (std::size_t i = 0; i < code.size() && i < 0x10000; ++i)
      memory_.write8(0x2000, static_cast<std::uint16_t>(i), code[i]);
  }
  int length_at(std::size_t offset) {
    state_.fetch_base = {0x2000, static_cast<std::uint16_t>(offset)};
    state_.fetch_count = 0;
    state_.disasm_ip = static_cast<std::uint16_t>(offset);
    return disasm::disasm_line(state_);
  }

 private:
  platform::Memory memory_;
  disasm::DisasmState state_;
};

// Every offset of every program is taken as the start of an instruction, so data and the middle
// of instructions are decoded too: the broadest sample of byte sequences real memory holds.
TEST(Differential, LengthsAgreeWithCapstoneOverDosPrograms) {
  const auto programs = disasm_test::msdos_programs();
  if (programs.empty())
    GTEST_SKIP() << "no corpus at " << disasm_test::corpus_dir() / "msdos";
  Capstone capstone;
  auto list = conventions();
  long compared = 0;
  int unexplained = 0;
  for (const auto& p : programs) {
    const std::size_t size = std::min<std::size_t>(p.code.size(), 0x10000);
    Walker walker(p.code);
    for (std::size_t at = 0; at + 16 <= size; ++at) {
      const std::uint8_t* b = p.code.data() + at;
      const int theirs = capstone.length(b, 16);
      if (theirs == 0) continue;
      ++compared;
      const int ours = walker.length_at(at);
      if (ours == theirs) continue;
      if (Convention* c = explain(list, b, 16)) {
        ++c->seen;
        continue;
      }
      if (++unexplained <= 20)
        ADD_FAILURE() << p.name << "+" << at << ": " << hex(b, static_cast<std::size_t>(std::max(ours, theirs)))
                      << "ours " << ours << ", Capstone " << theirs;
    }
  }
  EXPECT_EQ(unexplained, 0);
  EXPECT_GT(compared, 1'000'000);
  std::printf("%ld instructions compared with Capstone; chosen conventions:\n", compared);
  print_conventions(list);
}

// Every opcode, one- and two-byte, with every ModR/M byte, plain and under the size prefixes:
// the documented encodings that real programs seldom hold.
TEST(Differential, LengthsAgreeWithCapstoneForEveryOpcodeAndModrm) {
  Capstone capstone;
  auto list = conventions();
  long compared = 0;
  int unexplained = 0;
  const std::vector<std::vector<std::uint8_t>> prefixes = {{}, {0x66}, {0x67}, {0x66, 0x67}};
  for (const auto& prefix : prefixes)
    for (int two_byte = 0; two_byte < 2; ++two_byte)
      for (int op = 0; op < 256; ++op)
        for (int modrm = 0; modrm < 256; ++modrm)
          for (const int sib : {0x00, 0x25}) {
            std::vector<std::uint8_t> b = prefix;
            if (two_byte) b.push_back(0x0F);
            b.push_back(static_cast<std::uint8_t>(op));
            b.push_back(static_cast<std::uint8_t>(modrm));
            b.push_back(static_cast<std::uint8_t>(sib));
            b.resize(20, 0x01);
            const int theirs = capstone.length(b.data(), b.size());
            if (theirs == 0) continue;
            ++compared;
            const int ours = disasm_test::decode(b).length;
            if (ours == theirs) continue;
            if (Convention* c = explain(list, b.data(), b.size())) {
              ++c->seen;
              continue;
            }
            if (++unexplained <= 20)
              ADD_FAILURE() << hex(b.data(), static_cast<std::size_t>(std::max(ours, theirs)))
                            << "ours " << ours << ", Capstone " << theirs << ": "
                            << disasm_test::decode(b).text;
          }
  EXPECT_EQ(unexplained, 0);
  std::printf("%ld encodings compared with Capstone; chosen conventions:\n", compared);
  print_conventions(list);
}

// The vectors hold one instruction each, recorded on a real processor: their byte count is the
// instruction's true length.
void check_vectors(const char* file_name, long expected_lines, bool on_8086) {
  const auto path = disasm_test::corpus_dir() / "vectors" / file_name;
  std::ifstream in(path);
  if (!in) GTEST_SKIP() << "no vectors at " << path;
  auto list = conventions();
  long lines = 0;
  int unexplained = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string source, index, hex_bytes, text;
    std::getline(fields, source, '\t');
    std::getline(fields, index, '\t');
    std::getline(fields, hex_bytes, '\t');
    std::getline(fields, text);
    const auto bytes = disasm_test::parse_hex_bytes(hex_bytes);
    if (bytes.empty()) continue;
    ++lines;
    const auto got = disasm_test::decode(bytes);
    if (got.length == static_cast<int>(bytes.size())) continue;
    if (Convention* c = explain(list, bytes.data(), bytes.size(), on_8086)) {
      ++c->seen;
      continue;
    }
    if (++unexplained <= 20)
      ADD_FAILURE() << source << " " << index << ": " << hex_bytes << " (" << text << ") is "
                    << bytes.size() << " bytes, decoded as " << got.length << ": " << got.text;
  }
  EXPECT_EQ(unexplained, 0);
  EXPECT_EQ(lines, expected_lines);
  std::printf("%ld vectors of %s; chosen conventions:\n", lines, file_name);
  print_conventions(list);
}

TEST(Differential, LengthsAgreeWith8086Vectors) { check_vectors("8086_v1_sample200.tsv", 64400, true); }

TEST(Differential, LengthsAgreeWith80286Vectors) {
  check_vectors("80286_real_sample200.tsv", 65000, false);
}


bool shown_invalid(const std::string& text) {
  return text.find("<invalid>") != std::string::npos || text.starts_with("db ");
}

// Encodings that Capstone finds no instruction in, which the decoder still shows as one.
std::vector<Convention> accepted_without_capstone() {
  return {
      {Scope::everywhere, "test register moves",
       "0F 24 and 0F 26 move the test registers of the 80386 and 80486, which later processors "
       "dropped",
       [](const std::uint8_t* b, std::size_t n) {
         const std::size_t i = opcode_index(b, n);
         return i + 1 < n && b[i] == 0x0F && (b[i + 1] == 0x24 || b[i + 1] == 0x26);
       }},
      {Scope::everywhere, "undocumented register moves",
       "0F 10-13 are the 80386's undocumented moves; later processors give them to SSE",
       [](const std::uint8_t* b, std::size_t n) {
         const std::size_t i = opcode_index(b, n);
         return i + 1 < n && b[i] == 0x0F && b[i + 1] >= 0x10 && b[i + 1] <= 0x13;
       }},
      {Scope::everywhere, "lock before an instruction that cannot take it",
       "the 8086 and the 80286 take a lock prefix before any instruction (the 80286 vectors "
       "hold lock bound), the 80386 and later refuse most; the decoder shows the prefix, and a "
       "rip writes such a line as bytes",
       [](const std::uint8_t* b, std::size_t n) {
         const std::uint8_t* op = b + opcode_index(b, n);
         return std::find(b, op, 0xF0) != op;
       }},
  };
}

// A register where only memory will do, and a reg field that names no operation: every such
// encoding of every opcode, plain and under prefixes, is <invalid> where Capstone finds nothing.
TEST(Differential, EncodingsCapstoneRefusesShowAsInvalid) {
  Capstone capstone;
  auto list = accepted_without_capstone();
  long refused = 0;
  int unexplained = 0;
  const std::vector<std::vector<std::uint8_t>> prefixes = {{}, {0x66}, {0x67}, {0x26}, {0xF0}};
  for (const auto& prefix : prefixes)
    for (int two_byte = 0; two_byte < 2; ++two_byte)
      for (int op = 0; op < 256; ++op)
        for (int modrm = 0; modrm < 256; ++modrm) {
          std::vector<std::uint8_t> b = prefix;
          if (two_byte) b.push_back(0x0F);
          b.push_back(static_cast<std::uint8_t>(op));
          b.push_back(static_cast<std::uint8_t>(modrm));
          // A prefix is refused or not by what follows it, which the other opcodes cover.
          if (opcode_index(b.data(), b.size()) != b.size() - 2 - static_cast<std::size_t>(two_byte)) continue;
          b.resize(20, 0x01);
          if (capstone.length(b.data(), b.size()) != 0) continue;
          ++refused;
          const auto ours = disasm_test::decode(b);
          if (shown_invalid(ours.text)) continue;
          if (Convention* c = explain(list, b.data(), b.size())) {
            ++c->seen;
            continue;
          }
          if (++unexplained <= 20)
            ADD_FAILURE() << hex(b.data(), static_cast<std::size_t>(ours.length)) << "shows as "
                          << ours.text << "; Capstone finds no instruction";
        }
  EXPECT_EQ(unexplained, 0);
  EXPECT_GT(refused, 10'000);
  std::printf("%ld encodings Capstone refuses; shown as instructions by choice:\n", refused);
  print_conventions(list);
}

// What the 80286 refused (its vectors say "(bad)") is <invalid>, and what it ran is not, apart
// from the C4h/C5h encodings that the vectors name as a later processor's VEX forms.
TEST(Differential, The80286VectorsTellRefusedEncodings) {
  const auto path = disasm_test::corpus_dir() / "vectors" / "80286_real_sample200.tsv";
  std::ifstream in(path);
  if (!in) GTEST_SKIP() << "no vectors at " << path;
  long refused = 0;
  int wrong = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string source, index, hex_bytes, text;
    std::getline(fields, source, '\t');
    std::getline(fields, index, '\t');
    std::getline(fields, hex_bytes, '\t');
    std::getline(fields, text);
    const auto bytes = disasm_test::parse_hex_bytes(hex_bytes);
    if (bytes.empty()) continue;
    const bool bad = text.find("(bad)") != std::string::npos;
    refused += bad;
    const auto got = disasm_test::decode(bytes);
    if (shown_invalid(got.text) == bad || text.starts_with("v")) continue;
    if (++wrong <= 20)
      ADD_FAILURE() << source << " " << index << ": " << hex_bytes << " (" << text << ") shows as "
                    << got.text;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(refused, 200);
}

}  // namespace
