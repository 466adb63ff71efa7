#pragma once
// The round trip of a rip: the instructions its file holds, in file order, read again from the
// ripped memory, and the code an assembler made of the file, decoded with the same disassembler
// and compared instruction by instruction. Label operands are compared by mnemonic only (the
// assembler places the code elsewhere, and picks short or near forms of its own).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "disasm/disasm.h"
#include "machine/memory.h"
#include "ripper/flow_scan.h"
#include "ripper/label_index.h"
#include "ripper/rip_tables.h"
#include "ripper/text_columns.h"

namespace rip_test {

struct WalkedInstruction {
  std::string text;
  std::vector<std::uint8_t> bytes;
  std::uint32_t address = 0;
  bool labelled = false;     // its operand became a label
  bool pushes_cs = false;    // a direct far call: the file has push cs before it
};

// The one-byte and the two-byte conditional jumps name the same conditions differently.
inline std::string mnemonic_of(std::string_view text) {
  std::string m(text.substr(0, text.find(' ')));
  static constexpr std::string_view synonyms[][2] = {
      {"jc", "jb"}, {"jnc", "jnb"}, {"je", "jz"}, {"jne", "jnz"}, {"jpe", "jp"}, {"jpo", "jnp"}};
  for (const auto& s : synonyms)
    if (m == s[0]) return std::string(s[1]);
  return m;
}

// xchg and test of two registers name them in either order; the assembler picks one encoding.
inline bool same_instruction(const std::string& a, const std::string& b) {
  if (a == b) return true;
  if (mnemonic_of(a) != mnemonic_of(b) || (mnemonic_of(a) != "xchg" && mnemonic_of(a) != "test"))
    return false;
  const auto swapped = [](const std::string& t) {
    const std::size_t start = t.find_first_not_of(' ', 4);
    const std::size_t comma = t.find(',', start);
    if (start == std::string::npos || comma == std::string::npos) return t;
    return t.substr(0, start) + t.substr(comma + 1) + "," + t.substr(start, comma - start);
  };
  return swapped(a) == b;
}

// Walks the pieces of the last rip as its output pass did: the main range, then every traced
// routine in call_table order, each as far as its walk went.
inline std::vector<WalkedInstruction> walked_instructions(const machine::Memory& memory,
                                                          const ripper::RipTables& t) {
  std::vector<WalkedInstruction> out;
  disasm::DisasmState d(memory);
  d.disasm_quiet = 1;
  const auto walk = [&](machine::FarAddress base, std::uint32_t start, std::uint32_t bytes) {
    d.fetch_base = base;
    d.fetch_count = 0;
    d.disasm_ip = 0;
    std::uint32_t walked = 0;
    while (walked < bytes) {
      const std::uint32_t address = start + walked;
      const std::uint8_t length = disasm::disasm_line(d);
      if (length == 0) break;
      walked += length;
      WalkedInstruction w;
      w.text = d.out_buf;
      w.address = address;
      for (std::uint32_t i = 0; i < length; ++i) w.bytes.push_back(memory.read8(address + i));
      w.labelled = ripper::label_from(t, address).has_value();
      w.pushes_cs = w.text.find("call") != std::string::npos &&
                    ripper::direct_target(w.text) && ripper::char_at(w.text, 12, ':');
      out.push_back(w);
    }
  };
  const std::uint32_t main_start = t.range_table[0].start;
  walk({t.main_segment, static_cast<std::uint16_t>(main_start - t.main_segment * 16u)}, main_start,
       t.main_bytes);
  for (std::uint16_t i = 1; i < t.scanned_ranges; ++i) {
    const ripper::WalkedRange r = t.range_table[i];
    walk(machine::FarAddress::normalised(r.start), r.start, r.end - r.start);
  }
  return out;
}

struct Difference {
  std::uint32_t address = 0;
  std::string original;
  std::string assembled;
};

// Differences in text that are the same instruction: MASM leaves out a segment override the
// address has anyway (ss: with bp, ds: otherwise) or that lea ignores, and gives a displacement
// that fits a byte one byte ("[bx+00076h]" in memory comes back as "[bx+076h]").
inline std::string without_displacement_width(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if ((text[i] == '+' || text[i] == '-') && i + 1 < text.size() && text[i + 1] == '0') {
      std::size_t k = i + 1;
      while (k + 1 < text.size() && text[k] == '0' && text[k + 1] != 'h') ++k;
      i = k - 1;
    }
  }
  return out;
}

inline const char* explained(const Difference& d) {
  for (const char* segment : {"ss:", "ds:", "es:", "cs:", "fs:", "gs:"}) {
    std::string shown = d.original;
    const std::size_t at = shown.find(segment);
    if (at == std::string::npos) continue;
    shown.erase(at, 3);
    if (shown != d.assembled) continue;
    // lea computes an offset; no segment takes part.
    if (mnemonic_of(d.original) == "lea") return "a segment override on lea";
    const bool bp_based = shown.find("[bp") != std::string::npos || shown.find("[ebp") != std::string::npos ||
                          shown.find("[esp") != std::string::npos;
    if (segment == std::string_view(bp_based ? "ss:" : "ds:"))
      return "a segment override the address has anyway";
  }
  if (without_displacement_width(d.original) == without_displacement_width(d.assembled))
    return "a displacement that fits a byte, in one byte";
  return nullptr;
}

struct Comparison {
  std::size_t compared = 0;
  std::size_t differing = 0;
  std::size_t pushes = 0;     // push cs lines before far calls in routines
  std::size_t paddings = 0;   // nops the assembler put behind a short forward jmp
  std::size_t long_reaches = 0;  // jumps and loops written as a short jump over a near one
  bool complete = true;       // the assembled code held an instruction for every original one
  std::vector<Difference> differences;
};

struct AssembledInstruction {
  std::string text;
  std::uint32_t offset = 0;
};

// The assembled code from offset 0, decoded with disasm_ip at 0, so relative targets read as
// offsets in it.
inline std::vector<AssembledInstruction> decode_all(const std::vector<std::uint8_t>& code) {
  static machine::Memory memory;
  for (std::size_t i = 0; i < 0x10000; ++i)
    memory.write8(static_cast<std::uint32_t>(0x10000 + i), i < code.size() ? code[i] : 0);
  disasm::DisasmState d(memory);
  d.disasm_quiet = 1;
  d.fetch_base = {0x1000, 0};
  std::vector<AssembledInstruction> out;
  std::uint32_t at = 0;
  while (at < code.size()) {
    const std::uint32_t offset = at;
    at += disasm::disasm_line(d);
    out.push_back({d.out_buf, offset});
  }
  return out;
}

// A short jump or loop over a near jmp to its label: the file's form of a conditional jump or a
// loop whose label lay out of short reach. `skip` is the relative target that marks it.
inline bool jumps_over(const AssembledInstruction& a, std::uint32_t skip) {
  return ripper::number_at(a.text, ripper::operand_column).value == ((a.offset + skip) & 0xFFFF);
}

inline std::string opposite_condition(const std::string& mnemonic) {
  static constexpr std::string_view pairs[][2] = {
      {"jo", "jno"}, {"jb", "jnb"}, {"jz", "jnz"}, {"jbe", "ja"},
      {"js", "jns"}, {"jp", "jnp"}, {"jl", "jge"}, {"jle", "jg"}};
  for (const auto& p : pairs) {
    if (mnemonic == p[0]) return std::string(p[1]);
    if (mnemonic == p[1]) return std::string(p[0]);
  }
  return {};
}

inline Comparison compare_assembled(const std::vector<WalkedInstruction>& original,
                                    const std::vector<std::uint8_t>& code) {
  const std::vector<AssembledInstruction> assembled = decode_all(code);
  Comparison c;
  std::size_t j = 0;
  const auto text_at = [&](std::size_t k) -> std::string {
    return k < assembled.size() ? assembled[k].text : std::string();
  };
  // A forward near jmp that MASM finds short enough gets a nop to fill its third byte.
  const auto skip_padding = [&] {
    if (j < assembled.size() && j > 0 && assembled[j].text == "nop" &&
        mnemonic_of(assembled[j - 1].text) == "jmp" && assembled[j].offset - assembled[j - 1].offset == 2) {
      ++c.paddings;
      ++j;
    }
  };
  for (std::size_t i = 0; i < original.size(); ++i) {
    const WalkedInstruction& o = original[i];
    if (o.pushes_cs && mnemonic_of(text_at(j)) == "push" && text_at(j).ends_with("cs")) {
      ++c.pushes;
      ++j;
    }
    if (j >= assembled.size()) {
      c.complete = false;
      break;
    }
    const AssembledInstruction& a = assembled[j++];
    ++c.compared;
    const std::string m = mnemonic_of(o.text);
    if (o.labelled && mnemonic_of(a.text) == opposite_condition(m) && jumps_over(a, 5) &&
        mnemonic_of(text_at(j)) == "jmp") {
      ++c.long_reaches;
      ++j;
      skip_padding();
      continue;
    }
    if (o.labelled && mnemonic_of(a.text) == m && (m.starts_with("loop") || m == "jcxz" || m == "jecxz") && jumps_over(a, 4) &&
        mnemonic_of(text_at(j)) == "jmp" && mnemonic_of(text_at(j + 1)) == "jmp") {
      ++c.long_reaches;
      j += 2;
      skip_padding();
      continue;
    }
    const bool same = o.labelled ? m == mnemonic_of(a.text) : same_instruction(o.text, a.text);
    if (!same) {
      ++c.differing;
      c.differences.push_back({o.address, o.text, a.text});
    }
    // A forward jmp is given room for its near form; when the short form serves, a nop fills
    // the third byte. The jmp in memory may have had such a nop of its own behind it.
    if (o.labelled && m == "jmp") {
      std::size_t original_nops = 0;
      while (i + 1 + original_nops < original.size() && original[i + 1 + original_nops].text == "nop")
        ++original_nops;
      std::size_t assembled_nops = 0;
      while (j + assembled_nops < assembled.size() && assembled[j + assembled_nops].text == "nop")
        ++assembled_nops;
      if (assembled_nops == original_nops + 1) {
        ++c.paddings;
        ++j;
      }
    }
  }
  return c;
}

}  // namespace rip_test
