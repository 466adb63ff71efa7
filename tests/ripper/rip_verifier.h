#pragma once
// The check of a rip line by line: every instruction the rip walked, read again from the ripped
// memory, is held against the bytes MASM made of its lines (found through MASM's listing). A
// line holds when it is the same instruction, in the same or another encoding, and when every
// jump, loop and direct call lands on the line of the place the original one went to.
//
// The forms the ripper writes for one instruction, all accepted when they mean it:
//   - the instruction itself (MASM may pick another encoding, and pads a short forward jmp
//     with a nop);
//   - push cs before a near call, for a direct far call;
//   - a conditional jump out of short reach: the opposite condition over a near jmp;
//   - a loop or jcxz out of short reach: a jump to a near jmp that a short jmp skips;
//   - the transfer's bytes as data, its distance a label's ("db 0E9h" and "dw Label0003-$-2").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "../disasm/capstone_lengths.h"
#include "disasm/disasm.h"
#include "platform/memory.h"
#include "machine_assembler.h"
#include "masm_listing.h"
#include "ripper/rip_tables.h"

namespace rip_test {

struct LineFault {
  enum class Kind { moved, wrong };
  Kind kind = Kind::wrong;
  std::string cause;  // a few words, the same for every line that fails the same way
  std::string text;   // one line: where, what was ripped, what was assembled, why it fails
};

struct Verdict {
  bool assembled = false;           // 0 errors, and a binary made
  std::vector<std::string> errors;  // MASM's errors, each with its line of the rip file
  std::size_t compared = 0;         // instructions of the ripped memory held against their lines
  std::size_t same = 0;             // the same bytes
  std::size_t reencoded = 0;        // the same instruction in other bytes
  std::size_t moved = 0;            // a transfer that lands elsewhere
  std::size_t wrong = 0;            // other code
  std::vector<LineFault> faults;
  std::string mismatch;  // the file's lines and the walked code do not line up: where
  std::string no_binary;  // with no binary made: the last thing LINK or EXE2BIN said
  bool holds() const { return assembled && moved == 0 && wrong == 0 && mismatch.empty(); }
  // What made it fail, each cause once: MASM's error messages, the causes of the lines.
  std::vector<std::string> causes() const;
  std::string summary() const;
  std::string report(std::size_t most = 10) const;  // at most `most` lines of each kind
};

namespace verify_detail {

inline std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  char b[4];
  for (const std::uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", v);
    s += b;
  }
  return s;
}

inline std::string hex4(std::uint32_t v) {
  char b[12];
  std::snprintf(b, sizeof b, "%04X", static_cast<unsigned>(v));
  return b;
}

inline std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return std::string(s);
}

// A transfer read from its bytes, as the processor takes it.
struct Transfer {
  enum class Kind { none, conditional, loop, jump, call, far_jump, far_call };
  Kind kind = Kind::none;
  std::uint8_t code = 0;     // the condition (0 to 15) of a conditional jump; a loop's opcode
  std::uint32_t target = 0;  // near: the offset; far: the linear address
  std::uint8_t length = 0;
  bool near() const { return kind != Kind::none && kind != Kind::far_jump && kind != Kind::far_call; }
};

inline Transfer transfer_of(const std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t ip) {
  Transfer t;
  std::size_t i = at;
  bool operand32 = false;
  const auto byte = [&](std::size_t k) -> std::uint32_t { return k < b.size() ? b[k] : 0; };
  bool lock = false;
  for (; i < b.size() && i - at < 14; ++i) {
    const std::uint8_t p = b[i];
    operand32 = operand32 || p == 0x66;
    lock = lock || p == 0xF0;
    if (!(p == 0x66 || p == 0x26 || p == 0x2E || p == 0x36 || p == 0x3E || p == 0x64 || p == 0x65 ||
          p == 0x67 || p == 0xF0 || p == 0xF2 || p == 0xF3))
      break;
  }
  // The processor refuses a lock prefix on a transfer: such bytes go nowhere.
  if (i >= b.size() || lock) return t;
  const std::uint8_t op = b[i];
  const auto relative = [&](std::size_t width, std::size_t from) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < width; ++k) v |= byte(from + k) << (8 * k);
    if (width == 1) v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(v)));
    if (width == 2) v = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(v)));
    const std::size_t end = from + width;
    t.length = static_cast<std::uint8_t>(end - at);
    t.target = (ip + t.length + v) & 0xFFFF;
  };
  const std::size_t wide = operand32 ? 4 : 2;
  if (op >= 0x70 && op <= 0x7F) {
    t.kind = Transfer::Kind::conditional;
    t.code = op & 0x0F;
    relative(1, i + 1);
  } else if (op == 0x0F && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x8F) {
    t.kind = Transfer::Kind::conditional;
    t.code = static_cast<std::uint8_t>(byte(i + 1) & 0x0F);
    relative(wide, i + 2);
  } else if (op >= 0xE0 && op <= 0xE3) {
    t.kind = Transfer::Kind::loop;
    t.code = op;
    relative(1, i + 1);
  } else if (op == 0xE8 || op == 0xE9) {
    t.kind = op == 0xE8 ? Transfer::Kind::call : Transfer::Kind::jump;
    relative(wide, i + 1);
  } else if (op == 0xEB) {
    t.kind = Transfer::Kind::jump;
    relative(1, i + 1);
  } else if (op == 0x9A || op == 0xEA) {
    t.kind = op == 0x9A ? Transfer::Kind::far_call : Transfer::Kind::far_jump;
    std::uint32_t offset = byte(i + 1) | byte(i + 2) << 8;
    if (operand32) offset |= byte(i + 3) << 16 | byte(i + 4) << 24;
    const std::size_t s = i + 1 + wide;
    t.target = (byte(s) | byte(s + 1) << 8) * 16 + offset;
    t.length = static_cast<std::uint8_t>(s + 2 - at);
  }
  return t;
}

// The disassembler's text of the instruction in `bytes` at `at`, decoded as standing at `ip`.
struct Decoded {
  std::string text;
  std::uint8_t length = 0;
};

inline Decoded decode(const std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t ip) {
  static const auto scratch = std::make_unique<platform::Memory>();
  constexpr std::uint32_t base = 0x10000;
  for (std::size_t k = 0; k < 16; ++k)
    scratch->write8(base + (ip & 0xFFFF) + static_cast<std::uint32_t>(k),
                    at + k < bytes.size() ? bytes[at + k] : 0);
  disasm::DisasmState d(*scratch);
  d.disasm_quiet = 1;
  d.fetch_base = {0x1000, static_cast<std::uint16_t>(ip)};
  d.disasm_ip = static_cast<std::uint16_t>(ip);
  Decoded out;
  out.length = disasm::disasm_line(d);
  out.text = d.out_buf;
  return out;
}

inline std::string mnemonic_of(std::string_view text) { return std::string(text.substr(0, text.find(' '))); }

// Differences in text that are the same instruction: xchg and test name their registers in
// either order; MASM leaves out a segment override the address has anyway (ss: with bp, ds:
// otherwise) or that lea ignores; a displacement that fits a byte takes one byte
// ("[bx+00076h]" comes back as "[bx+076h]"), and one of 0 none; a shift by 1 has a form of its own.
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

inline bool same_instruction(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::string m = mnemonic_of(a);
  for (const char* segment : {"ss:", "ds:", "es:", "cs:", "fs:", "gs:"}) {
    std::string shown = a;
    const std::size_t at = shown.find(segment);
    if (at == std::string::npos) continue;
    shown.erase(at, 3);
    if (shown != b) continue;
    if (m == "lea") return true;  // lea computes an offset; no segment takes part
    const bool bp_based = shown.find("[bp") != std::string::npos ||
                          shown.find("[ebp") != std::string::npos || shown.find("[esp") != std::string::npos;
    if (std::string_view(segment) == (bp_based ? "ss:" : "ds:")) return true;
  }
  if (m != mnemonic_of(b)) return false;
  if (m == "xchg" || m == "test") {
    const std::size_t start = a.find_first_not_of(' ', m.size());
    const std::size_t comma = a.find(',', start);
    if (start != std::string::npos && comma != std::string::npos &&
        a.substr(0, start) + a.substr(comma + 1) + "," + a.substr(start, comma - start) == b)
      return true;
  }
  if (without_displacement_width(a) == without_displacement_width(b)) return true;
  // A shift or rotate by an immediate 1 is the one-bit form ("rol al,001h" comes back as
  // "rol al,1").
  static constexpr std::string_view shifts[] = {"rol", "ror", "rcl", "rcr", "shl", "sal", "shr", "sar"};
  for (const std::string_view shift : shifts)
    if (m == shift && a.ends_with(",001h") && a.substr(0, a.size() - 4) + "1" == b) return true;
  // A displacement of 0 left out: [si+00000h] is [si]. (MASM keeps one with bp alone.)
  std::string shown = a;
  for (const char* zero : {"+00000h]", "+000h]"}) {
    const std::size_t at = shown.find(zero);
    if (at != std::string::npos) shown.replace(at, std::string_view(zero).size(), "]");
  }
  return shown != a && shown == b;
}

inline std::size_t processor_length(const std::vector<std::uint8_t>& bytes) {
  static disasm_test::Capstone capstone;
  return static_cast<std::size_t>(capstone.length(bytes.data(), bytes.size()));
}

struct Original {
  std::uint32_t linear = 0;  // segment * 16 + offset, as the ripper's tables count
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  std::vector<std::uint8_t> bytes;
  std::string text;
  bool data = false;  // the bytes between two pieces of a run, written as data
};

// Where a near transfer goes: IP wraps round the segment the code runs in.
inline std::uint32_t near_target(const Original& o, const Transfer& t) {
  return std::uint32_t{o.segment} * 16 + t.target;
}

// The instructions the rip wrote, in file order: the pieces of range_table in file_order, each
// walked as the processor runs it, with the bytes in front of a piece that joins a run as data. The main range runs in the segment
// the user named; a traced piece in the segment of the first transfer that reached it: a far
// one names it, a near one stays in the segment of the code it stands in.
inline std::vector<Original> walked_code(const platform::Memory& memory, const ripper::RipTables& t) {
  std::map<std::uint32_t, std::uint16_t> reached_in;  // linear address -> segment
  // Walked in the order of the scan, which reaches every piece from one before it; written in
  // the file's order.
  std::vector<std::vector<Original>> pieces(t.range_count);
  for (std::uint16_t i = 0; i < t.range_count; ++i) {
    const ripper::WalkedRange& r = t.range_table[i];
    const std::uint32_t main_base = std::uint32_t{t.main_segment} * 16;
    platform::FarAddress start = platform::FarAddress::normalised(r.start);
    if (i == 0 && r.start >= main_base && r.start - main_base <= 0xFFFF)
      start = {t.main_segment, static_cast<std::uint16_t>(r.start - main_base)};
    else if (const auto known = reached_in.find(r.start); i != 0 && known != reached_in.end())
      start = {known->second, static_cast<std::uint16_t>(r.start - std::uint32_t{known->second} * 16)};
    const std::uint32_t bytes = i == 0 ? t.main_bytes : r.end - r.start;
    std::uint32_t walked = 0;
    std::uint16_t ip = start.offset;
    while (walked < bytes) {
      Original o;
      o.segment = start.segment;
      o.offset = ip;
      o.linear = std::uint32_t{start.segment} * 16 + ip;
      std::vector<std::uint8_t> window;
      for (std::uint16_t k = 0; k < 16; ++k)
        window.push_back(memory.read8(start.segment, static_cast<std::uint16_t>(ip + k)));
      const Decoded d = decode(window, 0, ip);
      if (d.length == 0) break;
      o.bytes.assign(window.begin(), window.begin() + d.length);
      o.text = d.text;
      const Transfer transfer = transfer_of(o.bytes, 0, ip);
      if (transfer.near())
        reached_in.emplace(near_target(o, transfer), start.segment);
      else if (transfer.kind != Transfer::Kind::none)
        reached_in.emplace(transfer.target,
                           static_cast<std::uint16_t>(o.bytes[o.bytes.size() - 1] << 8 | o.bytes[o.bytes.size() - 2]));
      pieces[i].push_back(std::move(o));
      walked += d.length;
      ip = static_cast<std::uint16_t>(ip + d.length);
    }
  }
  // The bytes [from, to) written as data.
  const auto data = [&](std::uint32_t from, std::uint32_t to) {
    Original gap;
    gap.data = true;
    gap.linear = from;
    const platform::FarAddress at = platform::FarAddress::normalised(gap.linear);
    gap.segment = at.segment;
    gap.offset = at.offset;
    for (std::uint32_t a = from; a < to; ++a) gap.bytes.push_back(memory.read8(a));
    gap.text = "data";
    return gap;
  };
  std::vector<Original> out;
  for (std::uint16_t k = 0; k < t.range_count; ++k) {
    const std::uint16_t i = t.file_order[k];
    // Of a piece that overlaps code written before it, the part behind that code, with the bytes
    // of an instruction cut at either end as data.
    const std::uint32_t from = t.write_from[i];
    const std::uint32_t to = t.write_to[i];
    if (t.gap_before[i] != 0) out.push_back(data(from - t.gap_before[i], from));
    for (const Original& o : pieces[i])
      if (o.linear >= from && o.linear < to) out.push_back(o);
    if (t.gap_after[i] != 0) out.push_back(data(to, to + t.gap_after[i]));
  }
  return out;
}

// A code line of the rip file, with where MASM put it and what it made of it.
struct CodeLine {
  std::size_t number = 0;  // in the rip file, from 1
  std::string text;
  std::uint32_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

inline std::string operand_of(const std::string& text) {
  const std::string t = trimmed(text);
  const std::size_t blank = t.find(' ');
  return blank == std::string::npos ? std::string() : trimmed(t.substr(blank));
}

}  // namespace verify_detail

inline std::string Verdict::summary() const {
  char line[200];
  std::snprintf(line, sizeof line,
                "%s; %zu compared, %zu same, %zu re-encoded, %zu target moved, %zu wrong instruction",
                assembled ? "assembled with 0 errors" : "did not assemble", compared, same, reencoded,
                moved, wrong);
  return line;
}

inline std::vector<std::string> Verdict::causes() const {
  std::set<std::string> all;
  if (!mismatch.empty()) all.insert("the file and the walked code do not line up");
  for (const std::string& e : errors) {
    // "line 12 `jmp Label0009`: error A2009: Symbol not defined: LABEL0009": the message
    // without its line and its symbol.
    const std::size_t at = e.find(": error");
    std::string message = at == std::string::npos ? e : e.substr(at + 2);
    if (const std::size_t colon = message.find(": ", message.find(": ") + 1); colon != std::string::npos)
      message.erase(colon);
    all.insert(message);
  }
  if (!assembled && errors.empty()) all.insert(no_binary.empty() ? "no binary made" : "no binary made: " + no_binary);
  for (const LineFault& f : faults) all.insert(f.cause);
  return {all.begin(), all.end()};
}

inline std::string Verdict::report(std::size_t most) const {
  std::string r = summary() + "\n";
  if (!mismatch.empty()) r += "  " + mismatch + "\n";
  std::size_t shown = 0;
  for (const std::string& e : errors)
    if (shown++ < most) r += "  " + e + "\n";
  if (shown > most) r += "  ... and " + std::to_string(shown - most) + " more errors\n";
  // The first few lines of each cause, so a common one does not hide the others.
  std::map<std::string, std::size_t> of_cause;
  for (const LineFault& f : faults)
    if (of_cause[f.cause]++ < most) r += "  " + f.text + "\n";
  for (const auto& [cause, count] : of_cause)
    if (count > most) r += "  ... and " + std::to_string(count - most) + " more of " + cause + "\n";
  return r;
}

// `file` is the rip file as written; `assembly` what MASM, LINK and EXE2BIN made of it.
inline Verdict verify_rip(const platform::Memory& memory, const ripper::RipTables& tables,
                          const std::string& file, const Assembly& assembly) {
  using namespace verify_detail;
  using Kind = Transfer::Kind;
  Verdict v;
  v.assembled = assembly.clean();
  if (assembly.code.empty()) {
    std::string_view said = assembly.tools_output;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ')) said.remove_suffix(1);
    v.no_binary = trimmed(said.substr(said.find_last_of('\n') == std::string_view::npos ? 0 : said.find_last_of('\n') + 1));
  }

  // The file's lines, and the listing's entry for each (the first entry is the width line).
  std::vector<std::string> lines;
  for (std::size_t from = 0; from <= file.size();) {
    std::size_t at = file.find("\r\n", from);
    if (at == std::string::npos) at = file.size();
    lines.push_back(file.substr(from, at - from));
    from = at + 2;
  }
  // MASM's messages, "RIP.ASM(n): error A2009: ...", with n counted in 16 bits and from the
  // width line.
  for (std::size_t from = 0; from < assembly.masm_output.size();) {
    std::size_t at = assembly.masm_output.find('\n', from);
    if (at == std::string::npos) at = assembly.masm_output.size();
    const std::string message = trimmed(std::string_view(assembly.masm_output).substr(from, at - from));
    from = at + 1;
    const std::size_t open = message.find('(');
    const std::size_t close = message.find("): ");
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const long n = std::strtol(message.c_str() + open + 1, nullptr, 10);
    const std::size_t number = static_cast<std::size_t>((n + 0x10000) % 0x10000) - 1;
    const std::string text = number >= 1 && number <= lines.size() ? " `" + trimmed(lines[number - 1]) + "`" : "";
    v.errors.push_back("line " + std::to_string(number) + text + ": " + message.substr(close + 3));
  }
  const std::vector<ListedLine> listed = read_listing(assembly.listing);
  if (listed.empty()) {
    v.mismatch = "MASM wrote no listing: " + assembly.masm_output;
    return v;
  }
  if (listed.size() != lines.size() + 1) {
    v.mismatch = "the listing holds " + std::to_string(listed.size()) + " lines for the file's " +
                 std::to_string(lines.size() + 1);
    return v;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ListedLine& l = listed[i + 1];
    if (trimmed(l.source) != trimmed(lines[i])) {
      v.mismatch = "line " + std::to_string(i + 1) + " of the file reads `" + trimmed(lines[i]) +
                   "`, its line in the listing `" + trimmed(l.source) + "`";
      return v;
    }
  }
  // Without a binary there are no bytes to compare.
  if (!v.assembled) return v;

  // The code lines between START_OF_RIP: and the end of the segment. Each ends where the next
  // line with an offset starts.
  std::vector<CodeLine> code;
  bool in = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "START_OF_RIP:") { in = true; continue; }
    if (lines[i] == "CSEG\tENDS") break;
    const std::string text = trimmed(lines[i]);
    if (!in || !lines[i].starts_with(' ') || text.empty() || text.starts_with(';')) continue;
    CodeLine c;
    c.number = i + 1;
    c.text = text;
    const ListedLine& l = listed[i + 1];
    c.offset = l.offset.value_or(0);
    // In front of an ORG line, the bytes the listing shows for the line.
    std::uint32_t next = c.offset;
    for (std::size_t k = i + 2; k < listed.size(); ++k)
      if (listed[k].offset) {
        next = trimmed(listed[k].source).starts_with("ORG") ? c.offset + l.bytes : *listed[k].offset;
        break;
      }
    for (std::uint32_t a = c.offset; a < next && a < assembly.code.size(); ++a) c.bytes.push_back(assembly.code[a]);
    // A transfer's opcode as data with its distance on the next line: one instruction.
    if (text.starts_with("dw") && !code.empty() && code.back().text.starts_with("db") &&
        code.back().offset + code.back().bytes.size() == c.offset) {
      code.back().bytes.insert(code.back().bytes.end(), c.bytes.begin(), c.bytes.end());
      continue;
    }
    code.push_back(std::move(c));
  }

  // Each walked instruction with its lines.
  struct Group {
    const Original* original = nullptr;
    std::size_t first = 0;  // index in `code`
    std::size_t count = 0;
    bool pushed_cs = false;
    std::uint32_t offset = 0;
  };
  const std::vector<Original> originals = walked_code(memory, tables);
  std::vector<Group> groups;
  std::size_t j = 0;
  for (const Original& o : originals) {
    Group g;
    g.original = &o;
    g.first = j;
    if (j < code.size() && code[j].text == "push    cs" && o.bytes != std::vector<std::uint8_t>{0x0E}) {
      g.pushed_cs = true;
      ++j;
    }
    if (j >= code.size()) {
      v.mismatch = "the file ends before the instruction at " + hex4(o.segment) + ":" + hex4(o.offset);
      break;
    }
    if (o.data) {
      // Data lines up to the piece after it.
      std::size_t bytes = 0;
      while (j < code.size() && bytes < o.bytes.size()) bytes += code[j++].bytes.size();
      if (bytes != o.bytes.size()) {
        v.mismatch = "the data in front of " + hex4(o.segment) + ":" + hex4(static_cast<std::uint32_t>(o.offset + o.bytes.size())) + " ends inside a line";
        break;
      }
      g.count = j - g.first;
      g.offset = code[g.first].offset;
      groups.push_back(g);
      continue;
    }
    const std::string operand = operand_of(code[j].text);
    j += operand == "$+5" ? 2 : operand == "$+4" ? 3 : 1;
    if (j > code.size()) {
      v.mismatch = "the file ends inside the lines of " + hex4(o.segment) + ":" + hex4(o.offset);
      break;
    }
    g.count = j - g.first;
    g.offset = code[g.first].offset;
    groups.push_back(g);
  }
  if (v.mismatch.empty() && j < code.size())
    v.mismatch = "line " + std::to_string(code[j].number) + " `" + code[j].text + "` and those after it stand for no walked instruction";

  // Where each place of the ripped memory went: the start of every instruction, and every byte
  // of one assembled as it was. Code written twice keeps the place of its first copy, where its
  // labels stand.
  std::map<std::uint32_t, std::uint32_t> placed;
  std::set<std::uint32_t> starts;
  std::map<std::uint32_t, std::uint32_t> length_at;
  for (const Group& g : groups) {
    placed.emplace(g.original->linear, g.offset);
    starts.insert(g.original->linear);
    length_at.emplace(g.original->linear, static_cast<std::uint32_t>(g.original->bytes.size()));
    std::vector<std::uint8_t> made;
    for (std::size_t k = g.first; k < g.first + g.count; ++k)
      made.insert(made.end(), code[k].bytes.begin(), code[k].bytes.end());
    if ((g.count == 1 || g.original->data) && made == g.original->bytes)
      for (std::uint32_t k = 1; k < g.original->bytes.size(); ++k) placed.emplace(g.original->linear + k, g.offset + k);
  }

  // A jump into an instruction runs the bytes from there as the processor reads them, up to an
  // instruction the file writes at that place: they must be the code's own. The first place
  // where they are not, if any.
  const auto ripped = [&](std::uint32_t linear) {
    for (std::uint16_t i = 0; i < tables.range_count; ++i) {
      const std::uint32_t start = tables.range_table[i].start;
      const std::uint32_t end = i == 0 ? start + tables.main_bytes : tables.range_table[i].end;
      if (linear >= start && linear < end) return true;
    }
    return false;
  };
  const auto read_inside = [&](std::uint16_t segment, std::uint32_t linear,
                               std::uint32_t at) -> std::optional<std::uint32_t> {
    int zeros = 0;  // add [bx+si],al in a row: two of them are zero-filled memory, not code
    for (int n = 0; n < 64; ++n) {
      if (const auto line = placed.find(linear); starts.contains(linear) && line != placed.end() && line->second == at)
        return std::nullopt;
      std::vector<std::uint8_t> window;
      for (std::uint32_t k = 0; k < 16; ++k) window.push_back(memory.read8(linear + k));
      const Decoded d = decode(window, 0, 0);
      // An encoding the processor refuses is no code either: it faults there.
      if (d.length == 0 || d.text.find("<invalid>") != std::string::npos) return std::nullopt;
      for (std::size_t k = 0; k < d.length; ++k) {
        // Past everything ripped the file holds nothing to compare.
        if (!ripped(linear + static_cast<std::uint32_t>(k))) return std::nullopt;
        if (at + k >= assembly.code.size() || assembly.code[at + k] != window[k]) return at;
      }
      // The same bytes: a jump or call among them goes as far, which must be to its target's line.
      const std::vector<std::uint8_t> own(window.begin(), window.begin() + d.length);
      if (const Transfer hidden = transfer_of(own, 0, 0); hidden.near()) {
        // IP wraps round the segment the code runs in, in memory and in the file alike.
        const std::uint32_t base = std::uint32_t{segment} * 16;
        const std::uint32_t target = base + ((linear - base + hidden.target) & 0xFFFF);
        const auto line = placed.find(target);
        if (line == placed.end() || line->second != ((at + hidden.target) & 0xFFFF)) return at;
      }
      // Control goes elsewhere after a return or a jump.
      const std::string m = mnemonic_of(d.text);
      if (m.starts_with("ret") || m.starts_with("iret") || m == "jmp") return std::nullopt;
      zeros = d.length == 2 && window[0] == 0 && window[1] == 0 ? zeros + 1 : 0;
      if (zeros == 2) return std::nullopt;
      linear += static_cast<std::uint32_t>(d.length);
      at += static_cast<std::uint32_t>(d.length);
    }
    return std::nullopt;
  };

  for (const Group& g : groups) {
    const Original& o = *g.original;
    std::vector<std::uint8_t> made;
    for (std::size_t k = g.first; k < g.first + g.count; ++k)
      made.insert(made.end(), code[k].bytes.begin(), code[k].bytes.end());
    if (o.data) {
      if (made != o.bytes) {
        ++v.wrong;
        v.faults.push_back({LineFault::Kind::wrong, "data between pieces assembled otherwise",
                            "line " + std::to_string(code[g.first].number) + ": " + hex_bytes(o.bytes) +
                                " at " + hex4(o.segment) + ":" + hex4(o.offset) + " assembled as " + hex_bytes(made)});
      }
      continue;
    }
    ++v.compared;
    const CodeLine& line = code[g.first + (g.pushed_cs ? 1 : 0)];
    const auto fault = [&](LineFault::Kind kind, const std::string& cause, const std::string& why) {
      (kind == LineFault::Kind::moved ? v.moved : v.wrong) += 1;
      std::string text = "line " + std::to_string(line.number) + " `" + line.text + "`: " + hex4(o.segment) + ":" +
                         hex4(o.offset) + " " + hex_bytes(o.bytes) + " (" + o.text + ") assembled at " +
                         hex4(g.offset) + " as " + (made.empty() ? std::string("nothing") : hex_bytes(made));
      if (!made.empty()) text += " (" + decode(made, 0, g.offset).text + ")";
      v.faults.push_back({kind, cause, text + ": " + why});
    };
    const Transfer original = transfer_of(o.bytes, 0, o.offset);

    if (original.kind == Kind::none) {
      if (g.pushed_cs) {
        fault(LineFault::Kind::wrong, "push cs before another instruction", "a push cs stands before it");
        continue;
      }
      if (made == o.bytes) {
        ++v.same;
        continue;
      }
      const Decoded d = decode(made, 0, g.offset);
      // Text alone would take an encoding the processor refuses, shown as the instruction it
      // resembles, for that instruction: the processor has to know it, and end it there too.
      if (processor_length(o.bytes) != o.bytes.size()) {
        fault(LineFault::Kind::wrong, "an encoding the processor refuses",
              "the processor takes these bytes for no instruction of this length");
        continue;
      }
      if (d.length == made.size() && same_instruction(o.text, d.text)) {
        ++v.reencoded;
        continue;
      }
      fault(LineFault::Kind::wrong, "another instruction: " + mnemonic_of(o.text),
            d.length == made.size() ? "another instruction" : "other bytes than one instruction");
      continue;
    }

    // A transfer: its lines must have the form of one, and reach the line of its target.
    const std::uint32_t target_linear = original.near() ? near_target(o, original) : original.target;
    const auto where = placed.find(target_linear);
    if (g.pushed_cs && original.kind != Kind::far_call) {
      fault(LineFault::Kind::wrong, "push cs before another instruction", "a push cs stands before it");
      continue;
    }
    // The transfer of each line, which must be all the line holds (MASM pads a short jmp it
    // had room for with a nop).
    std::vector<Transfer> t;
    std::vector<std::uint32_t> line_end;
    bool whole = true;
    for (std::size_t k = g.first + (g.pushed_cs ? 1 : 0); k < g.first + g.count; ++k) {
      const CodeLine& c = code[k];
      t.push_back(transfer_of(c.bytes, 0, c.offset));
      line_end.push_back(c.offset + static_cast<std::uint32_t>(c.bytes.size()));
      const std::size_t n = t.back().length;
      whole = whole && t.back().kind != Kind::none &&
              (n == c.bytes.size() || (n + 1 == c.bytes.size() && c.bytes[0] == 0xEB && c.bytes[n] == 0x90));
    }
    const auto jumps = [&](std::size_t i) { return t[i].kind == Kind::jump; };
    std::optional<Transfer> final_jump;  // the transfer that goes to the target
    if (whole) switch (original.kind) {
      case Kind::conditional:
        if (t.size() == 1 && t[0].kind == Kind::conditional && t[0].code == original.code) final_jump = t[0];
        // The opposite condition jumps over the jmp to the target.
        if (t.size() == 2 && t[0].kind == Kind::conditional && t[0].code == (original.code ^ 1) && jumps(1) &&
            t[0].target == line_end[1])
          final_jump = t[1];
        break;
      case Kind::loop:
        if (!(t[0].kind == Kind::loop && t[0].code == original.code)) break;
        if (t.size() == 1) final_jump = t[0];
        // The loop goes to the jmp to the target; falling through, a jmp goes over it.
        if (t.size() == 3 && jumps(1) && jumps(2) && t[0].target == code[g.first + 2].offset &&
            t[1].target == line_end[2])
          final_jump = t[2];
        break;
      case Kind::jump:
      case Kind::far_jump:
        if (t.size() == 1 && (jumps(0) || (original.kind == Kind::far_jump && t[0].kind == Kind::far_jump)))
          final_jump = t[0];
        break;
      case Kind::call:
      case Kind::far_call:
        if (t.size() != 1) break;
        if (t[0].kind == Kind::call && original.kind == Kind::far_call && !g.pushed_cs) {
          // The callee's retf would take the caller's next word for CS.
          fault(LineFault::Kind::wrong, "a far call without push cs", "a far call made a near call with no push cs before it");
          continue;
        }
        if (t[0].kind == Kind::call || (t[0].kind == Kind::far_call && original.kind == Kind::far_call))
          final_jump = t[0];
        break;
      case Kind::none:
        break;
    }
    if (!final_jump) {
      fault(LineFault::Kind::wrong, "another transfer: " + mnemonic_of(o.text), "not the same transfer");
      continue;
    }
    // A far transfer written as its own bytes goes to the memory it names: right where nothing
    // ripped is there, or where the file, loaded at the main segment, holds the target's line,
    // or, for one a jump lands inside (its bytes are also other code, so they are the code's
    // own), where the file cannot reach (below that segment or 64 KB past it): no line can stand
    // there, and run where the code was ripped, it goes where the code went.
    if (!final_jump->near()) {
      const std::uint32_t base = std::uint32_t{tables.main_segment} * 16;
      bool ripped_there = false;  // in the code the file writes
      for (std::uint16_t i = 0; i < tables.range_count; ++i)
        ripped_there = ripped_there || (target_linear >= tables.write_from[i] && target_linear < tables.write_to[i]);
      const bool pinned_there = where != placed.end() && target_linear >= base && target_linear - base == where->second;
      bool jumped_into = false;
      for (std::uint16_t i = 0; i < tables.label_count; ++i) {
        const std::uint32_t at = tables.label_table[i].target;
        jumped_into = jumped_into || (at > o.linear && at < o.linear + o.bytes.size());
      }
      const bool beyond_file = target_linear < base || target_linear - base >= 0x10000;
      if ((where == placed.end() && !ripped_there) || pinned_there || (beyond_file && jumped_into && made == o.bytes)) {
        if (made == o.bytes) ++v.same;
        else ++v.reencoded;
        continue;
      }
    }
    const platform::FarAddress shown_target =
        original.near() ? platform::FarAddress{o.segment, static_cast<std::uint16_t>(original.target)}
                        : platform::FarAddress::normalised(target_linear);
    const std::string target_text = hex4(shown_target.segment) + ":" + hex4(shown_target.offset);
    if (where == placed.end()) {
      const auto inside = starts.lower_bound(target_linear);
      const bool in_ripped = inside != starts.begin() && target_linear < *std::prev(inside) + length_at[*std::prev(inside)];
      if (in_ripped) {
        // The instruction it lies in, as written the first time.
        std::string container;
        for (const Group& h : groups)
          if (h.original->linear == *std::prev(inside)) {
            std::vector<std::uint8_t> as;
            for (std::size_t k = h.first; k < h.first + h.count; ++k)
              as.insert(as.end(), code[k].bytes.begin(), code[k].bytes.end());
            container = " (line " + std::to_string(code[h.first].number) + " `" + code[h.first].text + "`, " +
                        hex_bytes(h.original->bytes) + " assembled as " + hex_bytes(as) + ")";
            break;
          }
        fault(LineFault::Kind::moved, "a target inside an instruction assembled to other bytes",
              "its target " + target_text + " lies inside an instruction MASM encoded otherwise" + container);
      } else {
        fault(LineFault::Kind::moved, "a target not ripped", "its target " + target_text + " is not in the rip");
      }
      continue;
    }
    if (!final_jump->near()) {
      fault(LineFault::Kind::moved, "a far transfer left as it was",
            "a far transfer to the ripped memory, not to its line at " + hex4(where->second));
      continue;
    }
    if (final_jump->target != where->second) {
      fault(LineFault::Kind::moved, starts.contains(target_linear) ? "a target moved" : "a target inside an instruction",
            "goes to " + hex4(final_jump->target) + ", its target " + target_text + " is at " + hex4(where->second));
      continue;
    }
    if (const auto differs = read_inside(o.segment, target_linear, where->second)) {
      fault(LineFault::Kind::moved, "code read from inside an instruction assembled otherwise",
            "from its target " + target_text + " on, the code reads otherwise at " + hex4(*differs));
      continue;
    }
    if (made == o.bytes) ++v.same;
    else ++v.reencoded;
  }
  return v;
}

}  // namespace rip_test
