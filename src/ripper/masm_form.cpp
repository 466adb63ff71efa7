#include "ripper/masm_form.h"

#include "ripper/assembler_length.h"
#include "ripper/encoded_instruction.h"
#include "ripper/text_columns.h"

namespace ripper {
namespace {

// The disassembler's layout: the first separator pads to column 8, a later one is one blank.
constexpr std::size_t separator_column = 8;

std::string_view trim_end(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

struct Split {
  std::string_view head;
  std::string_view rest;
};

Split split_word(std::string_view t) {
  const std::size_t blank = t.find(' ');
  if (blank == std::string_view::npos) return {t, {}};
  const std::size_t next = t.find_first_not_of(' ', blank);
  return {t.substr(0, blank), next == std::string_view::npos ? std::string_view{} : t.substr(next)};
}

// An instruction text taken apart: an optional lock or repeat prefix, the mnemonic, the operands.
struct Words {
  std::string_view prefix;
  std::string_view mnemonic;
  LineText operands;
};

bool is_prefix_word(std::string_view w) { return w == "lock" || w == "repe" || w == "repne"; }

void words_of(std::string_view text, Words& w) {
  Split s = split_word(trim_end(text));
  if (is_prefix_word(s.head)) {
    w.prefix = s.head;
    s = split_word(s.rest);
  }
  w.mnemonic = s.head;
  w.operands.clear();
  w.operands.append(s.rest);
}

void put_words(const Words& w, LineText& out) {
  const std::size_t start = out.size();
  const auto pad = [&] {
    const std::size_t used = out.size() - start;
    out.blanks(used < separator_column ? separator_column - used : 1);
  };
  if (!w.prefix.empty()) {
    out.append(w.prefix);
    pad();
    out.append(w.mnemonic);
    if (w.operands.size() != 0) {
      out.push(' ');
      out.append(w.operands.view());
    }
    return;
  }
  out.append(w.mnemonic);
  if (w.operands.size() != 0) {
    pad();
    out.append(w.operands.view());
  }
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool one_of(std::uint8_t b, std::initializer_list<std::uint8_t> set) {
  for (const std::uint8_t s : set)
    if (b == s) return true;
  return false;
}

// Instructions that MASM has no wording for, or words so that it assembles other bytes with
// another meaning; they go into the file as data.
bool needs_bytes(std::string_view text, const EncodedInstruction& e) {
  // "<invalid>" (also a register where only memory will do, and a reg field that names no
  // operation), and the "db" of a first byte without a template.
  if (contains(text, "<") || text.starts_with("db ")) return true;
  const std::uint8_t op = e.opcode;
  const int mod = e.mod();
  const int reg = e.reg();
  if (e.facts->unknown_to_masm) return true;
  if (reg >= 0 && (e.facts->reg_fields_unknown_to_masm >> reg & 1) != 0) return true;
  if (e.two_byte) {
    // The size prefix on push and pop of fs and gs does not show in the text, and MASM
    // assembles lar and lsl with a 32-bit register without it.
    if (e.operand32 && one_of(op, {0xA0, 0xA1, 0xA8, 0xA9, 0x02, 0x03})) return true;
    // movzx and movsx of a word into a word register: MASM takes no such form.
    if (!e.operand32 && e.facts->rewording == disasm::Rewording::word_source) return true;
    return false;
  }
  // int 3 in its two-byte form (MASM writes the one-byte CCh); aam and aad with a base other
  // than ten.
  if (op == 0xCD && e.next == 0x03) return true;
  if ((op == 0xD4 || op == 0xD5) && e.next != 0x0A) return true;
  // fldenv, fldcw, frstor, ffree, fnop, fdecstp and fincstp: the coprocessor instructions that
  // MASM 5.10 puts a WAIT in front of even after .387 (tried over every register form and a
  // memory form of each opcode and reg field), so the bytes keep the instruction unwaited.
  if ((op == 0xD9 && (reg == 4 || reg == 5) && mod != 3) || (op == 0xDD && reg == 4 && mod != 3) ||
      (op == 0xDD && reg == 0 && mod == 3) ||
      (op == 0xD9 && (e.next == 0xD0 || e.next == 0xF6 || e.next == 0xF7)))
    return true;
  // DCh's register forms on st(0) itself: MASM reads "fadd st(0),st" as D8h's "fadd st,st(0)".
  if (op == 0xDC && mod == 3 && (e.next & 7) == 0) return true;
  // xchg of ax with itself: MASM writes the one-byte nop.
  if (op == 0x87 && e.next == 0xC0) return true;
  // A 32-bit immediate pushed from 16-bit code: MASM takes no push of a double word constant.
  // (An operand-size prefix on an opcode whose text shows no operand size is a change of length,
  // which the assembler's length rules catch.)
  if (e.operand32 && op == 0x68) return true;
  // Near calls and jumps through memory, whose "dword ptr" MASM would take for a far pointer.
  if (e.operand32 && (e.transfer() == disasm::Transfer::near_indirect_call ||
                      e.transfer() == disasm::Transfer::near_indirect_jump))
    return true;
  // An address-size prefix on instructions that address through si, di, bx or cx without an
  // operand to show it: the string instructions, xlat and the loops.
  if (e.address32 && e.facts->implicit_address) return true;
  return false;
}

constexpr const char* segment_name(std::uint8_t prefix) {
  switch (prefix) {
    case 0x26: return "es";
    case 0x2E: return "cs";
    case 0x36: return "ss";
    case 0x3E: return "ds";
    case 0x64: return "fs";
    case 0x65: return "gs";
    default: return nullptr;
  }
}

constexpr const char* size_word(char suffix) {
  switch (suffix) {
    case 'b': return "byte ptr ";
    case 'w': return "word ptr ";
    case 'd': return "dword ptr ";
    default: return nullptr;
  }
}

// The instructions a lock prefix may stand before: those that read, change and write back their
// first operand, when it is in memory.
bool lockable(const Words& w) {
  static constexpr std::string_view mnemonics[] = {"add", "adc", "and", "btc", "btr", "bts",
                                                   "dec", "inc", "neg", "not", "or",  "sbb",
                                                   "sub", "xor", "xchg"};
  const std::string_view o = w.operands.view();
  const std::size_t comma = o.find(',');
  if (!contains(o.substr(0, comma), "[")) return false;
  for (const std::string_view m : mnemonics)
    if (w.mnemonic == m) return true;
  return false;
}

enum class StringForm { not_string, keep, bytes, reworded };

// String instructions with a segment override: MASM takes the override only in the long form
// that names the operands ("movs byte ptr es:[di],byte ptr cs:[si]"). Those that address only
// es:[di] cannot take one at all; their bytes keep the prefix the processor ignores.
StringForm string_form(Words& w, const EncodedInstruction& e) {
  std::string_view m = w.mnemonic;
  if (m.size() > 3 && m[2] == ':') m.remove_prefix(3);
  if (m.size() < 5) return StringForm::not_string;
  const std::string_view base = m.substr(0, m.size() - 1);
  const char* size = size_word(m.back());
  const bool reads_si = base == "movs" || base == "cmps" || base == "lods" || base == "outs";
  const bool writes_di = base == "stos" || base == "scas" || base == "ins";
  if (size == nullptr || !(reads_si || writes_di) || m.size() != base.size() + 1 ||
      w.operands.size() != 0)
    return StringForm::not_string;
  const char* segment = segment_name(e.segment_prefix);
  if (segment == nullptr) return StringForm::keep;
  if (writes_di) return StringForm::bytes;
  LineText& o = w.operands;
  const auto source = [&] {
    o.append(size);
    o.append(segment);
    o.append(":[si]");
  };
  const auto destination = [&] {
    o.append(size);
    o.append("es:[di]");
  };
  if (base == "movs") {
    destination();
    o.push(',');
    source();
  } else if (base == "cmps") {
    source();
    o.push(',');
    destination();
  } else if (base == "lods") {
    source();
  } else {
    o.append("dx,");
    source();
  }
  w.mnemonic = base;
  return StringForm::reworded;
}

struct X87Memory {
  std::string_view from;
  std::string_view to;
  const char* size;  // nullptr: the operand tells no size
};

// The coprocessor's memory forms: the disassembler names the operand size in the mnemonic, MASM
// in the operand. The environment and state stores get MASM's no-wait names, which are the
// instructions as encoded (MASM's fstenv, fsave, fstcw and fstsw carry a WAIT of their own).
constexpr X87Memory x87_memory_forms[] = {
    {"fadd", "fadd", "dword ptr "},     {"fmul", "fmul", "dword ptr "},
    {"fcom", "fcom", "dword ptr "},     {"fcomp", "fcomp", "dword ptr "},
    {"fsub", "fsub", "dword ptr "},     {"fsubr", "fsubr", "dword ptr "},
    {"fdiv", "fdiv", "dword ptr "},     {"fdivr", "fdivr", "dword ptr "},
    {"fld", "fld", "dword ptr "},       {"fst", "fst", "dword ptr "},
    {"fstp", "fstp", "dword ptr "},     {"fstenv", "fnstenv", nullptr},
    {"fstcw", "fnstcw", nullptr},
    {"fiadd", "fiadd", "dword ptr "},   {"fimul", "fimul", "dword ptr "},
    {"ficom", "ficom", "dword ptr "},   {"ficomp", "ficomp", "dword ptr "},
    {"fisub", "fisub", "dword ptr "},   {"fisubr", "fisubr", "dword ptr "},
    {"fidiv", "fidiv", "dword ptr "},   {"fidivr", "fidivr", "dword ptr "},
    {"fild", "fild", "dword ptr "},     {"fist", "fist", "dword ptr "},
    {"fistp", "fistp", "dword ptr "},   {"fldt", "fld", "tbyte ptr "},
    {"fstpt", "fstp", "tbyte ptr "},
    {"faddq", "fadd", "qword ptr "},    {"fmulq", "fmul", "qword ptr "},
    {"fcomq", "fcom", "qword ptr "},    {"fcompq", "fcomp", "qword ptr "},
    {"fsubq", "fsub", "qword ptr "},    {"fsubrq", "fsubr", "qword ptr "},
    {"fdivq", "fdiv", "qword ptr "},    {"fdivrq", "fdivr", "qword ptr "},
    {"fldq", "fld", "qword ptr "},      {"fstq", "fst", "qword ptr "},
    {"fstpq", "fstp", "qword ptr "},    {"fsave", "fnsave", nullptr},
    {"fstsw", "fnstsw", nullptr},
    {"fiaddw", "fiadd", "word ptr "},   {"fimulw", "fimul", "word ptr "},
    {"ficomw", "ficom", "word ptr "},   {"ficompw", "ficomp", "word ptr "},
    {"fisubw", "fisub", "word ptr "},   {"fisubrw", "fisubr", "word ptr "},
    {"fidivw", "fidiv", "word ptr "},   {"fidivrw", "fidivr", "word ptr "},
    {"fildw", "fild", "word ptr "},     {"fistw", "fist", "word ptr "},
    {"fistpw", "fistp", "word ptr "},   {"fbldt", "fbld", "tbyte ptr "},
    {"fildq", "fild", "qword ptr "},    {"fbstpt", "fbstp", "tbyte ptr "},
    {"fistpq", "fistp", "qword ptr "},
};

void prepend(LineText& operands, std::string_view front) {
  LineText joined;
  joined.append(front);
  joined.append(operands.view());
  operands = joined;
}

// Inserts `word` in front of the operand after the first comma.
void size_second_operand(LineText& operands, std::string_view word) {
  const std::string_view o = operands.view();
  const std::size_t comma = o.find(',');
  if (comma == std::string_view::npos) return;
  LineText joined;
  joined.append(o.substr(0, comma + 1));
  joined.append(word);
  joined.append(o.substr(comma + 1));
  operands = joined;
}

bool x87_form(Words& w, const EncodedInstruction& e) {
  if (e.facts->rewording != disasm::Rewording::coprocessor) return false;
  const std::string_view o = w.operands.view();
  if (contains(o, "[")) {
    for (const X87Memory& form : x87_memory_forms)
      if (w.mnemonic == form.from) {
        w.mnemonic = form.to;
        if (form.size != nullptr) prepend(w.operands, form.size);
        return true;
      }
    return false;
  }
  if (w.mnemonic == "finit") return w.mnemonic = "fninit", true;
  if (w.mnemonic == "fclex") return w.mnemonic = "fnclex", true;
  if (w.mnemonic == "fstsw") return w.mnemonic = "fnstsw", true;
  if (w.mnemonic == "fxch" && o.starts_with("st,")) {
    LineText only;
    only.append(o.substr(3));
    w.operands = only;
    return true;
  }
  // D8h's register forms operate on st and st(i); MASM wants both named.
  if (e.opcode == 0xD8 && !contains(o, ",") && w.mnemonic != "fcom" && w.mnemonic != "fcomp") {
    prepend(w.operands, "st,");
    return true;
  }
  return false;
}

// A memory operand that is only a number, "[01234h]": MASM reads the brackets around a constant
// as the constant itself, so the segment is named to make it an address.
bool name_segment_of_direct_operands(LineText& operands) {
  const std::string_view o = operands.view();
  LineText out;
  bool changed = false;
  for (std::size_t i = 0; i < o.size(); ++i) {
    if (o[i] == '[' && (i == 0 || o[i - 1] != ':')) {
      const std::size_t close = o.find(']', i);
      bool number = close != std::string_view::npos && close > i + 2 && o[close - 1] == 'h';
      for (std::size_t k = i + 1; number && k + 1 < close; ++k) number = hex_digit(o[k]) >= 0;
      if (number) {
        out.append("ds:");
        changed = true;
      }
    }
    out.push(o[i]);
  }
  if (changed) operands = out;
  return changed;
}

// The control and debug registers: "C0" and "D7" in the text, "cr0" and "dr7" for MASM.
bool name_special_registers(LineText& operands) {
  const std::string_view o = operands.view();
  LineText out;
  bool changed = false;
  for (std::size_t i = 0; i < o.size(); ++i) {
    const bool starts_token = i == 0 || o[i - 1] == ',';
    if (starts_token && (o[i] == 'C' || o[i] == 'D') && i + 1 < o.size() && o[i + 1] >= '0' &&
        o[i + 1] <= '7') {
      out.push(o[i] == 'C' ? 'c' : 'd');
      out.push('r');
      changed = true;
      continue;
    }
    out.push(o[i]);
  }
  if (changed) operands = out;
  return changed;
}

// The disassembler writes 32-bit immediates, offsets and direct addresses as bare upper-case hex
// digits, four or eight of them ("mov eax,12345678", "[1000+ecx*4]"). MASM would read them as
// decimal, or as a name when they begin with a letter, so each gets a leading 0 and an "h". No
// other word of an instruction's text is four or eight upper-case hex digits: mnemonics and
// registers are lower case, and a label has its name in front of its digits.
void masm_numbers(std::string_view text, LineText& out) {
  const auto in_word = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  };
  const auto upper_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && in_word(text[end])) ++end;
    if (end == i) {
      out.push(text[i++]);
      continue;
    }
    const std::string_view word = text.substr(i, end - i);
    bool number = word.size() == 4 || word.size() == 8;
    for (const char c : word) number = number && upper_hex(c);
    if (number) out.push('0');
    out.append(word);
    if (number) out.push('h');
    i = end;
  }
}

bool is_transfer(std::string_view text) {
  return text.starts_with('j') || contains(text, "loop") || contains(text, "call");
}

// Most instructions read the same to MASM as they are written; this tells them from the ones
// that some rule below may reword, without taking the text apart.
bool plainly_masm(std::string_view text, const EncodedInstruction& e) {
  if (e.lock || e.repeat != 0 || e.segment_prefix != 0) return false;
  if (e.facts->rewording != disasm::Rewording::none) return false;
  // A bracket that opens on a number: a direct address, unless it has a segment already (the
  // prefix would have shown above) or a register further in.
  return text.find("[0") == std::string_view::npos;
}

}  // namespace

void bytes_form(std::span<const std::uint8_t> bytes, LineText& out) {
  out.append("db");
  out.blanks(separator_column - 2);
  bool first = true;
  for (const std::uint8_t b : bytes) {
    if (!first) out.push(',');
    out.hex_byte(b);
    first = false;
  }
}

FormPath masm_form(std::string_view text, std::span<const std::uint8_t> bytes, LineText& out,
                   FormRules rules) {
  const EncodedInstruction e = encoded_instruction(bytes);
  // A direct jump or call that kept its number got no label: its relative bytes are the only
  // faithful form left.
  if (needs_bytes(text, e) || masm_changes_length(text, e, bytes) ||
      (is_transfer(text) && direct_target(text))) {
    bytes_form(bytes, out);
    return FormPath::by_rules;
  }
  // Only a size prefix gives an instruction a 32-bit number.
  LineText numbers;
  if (e.operand32 || e.address32) {
    masm_numbers(text, numbers);
    text = numbers.view();
  }
  if (rules == FormRules::fast && plainly_masm(text, e)) {
    out.append(text);
    return FormPath::plain;
  }
  Words w;
  words_of(text, w);
  bool changed = false;
  switch (string_form(w, e)) {
    case StringForm::bytes: bytes_form(bytes, out); return FormPath::by_rules;
    case StringForm::reworded: changed = true; break;
    case StringForm::keep: break;
    case StringForm::not_string:
      // A repeat prefix belongs to string instructions only, and a lock prefix to the
      // read-modify-write instructions on memory; the processor refuses the others, and MASM
      // has no wording for them.
      if (!w.prefix.empty() && (w.prefix != "lock" || !lockable(w))) {
        bytes_form(bytes, out);
        return FormPath::by_rules;
      }
      break;
  }
  changed = x87_form(w, e) || changed;
  const bool memory = e.mod() != 3;
  switch (e.facts->rewording) {
    case disasm::Rewording::byte_source:
      if (memory) size_second_operand(w.operands, "byte ptr "), changed = true;
      break;
    case disasm::Rewording::word_source:
      if (memory) size_second_operand(w.operands, "word ptr "), changed = true;
      break;
    case disasm::Rewording::shift_double:
      // shld and shrd name the size of a memory operand for MASM, which otherwise warns and,
      // for a double word, leaves out the operand-size prefix.
      if (memory) prepend(w.operands, e.operand32 ? "dword ptr " : "word ptr "), changed = true;
      break;
    case disasm::Rewording::bound:
      // bound reads two values of the operand size.
      size_second_operand(w.operands, e.operand32 ? "qword ptr " : "dword ptr ");
      changed = true;
      break;
    case disasm::Rewording::special_registers:
      changed = name_special_registers(w.operands) || changed;
      break;
    default: break;
  }
  changed = name_segment_of_direct_operands(w.operands) || changed;
  if (!changed) {
    out.append(text);
    return FormPath::by_rules;
  }
  put_words(w, out);
  return FormPath::by_rules;
}

}  // namespace ripper
