#include "ripper/program_rip.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>

#include "disasm/disasm.h"
#include "platform/memory.h"
#include "ripper/encoded_instruction.h"
#include "ripper/line_text.h"
#include "ripper/masm_form.h"
#include "ripper/processor_level.h"
#include "ripper/text_columns.h"

namespace ripper {
namespace {

// The segment the image is decoded in; targets come out as offsets in it.
constexpr std::uint16_t image_segment = 0x1000;
// A number in an operand is taken for an address into the program up to this far behind its
// last byte (the buffers and stack a .COM program keeps past its end).
constexpr std::uint32_t reach_past_end = 0x8000;
// Words in a row that each name a place in the program make a table of addresses.
constexpr std::uint32_t table_words = 8;

enum class Flow { none, conditional, jump, call, end };

struct Instruction {
  std::uint8_t length = 0;
  // The program places its operands name: a direct address, an immediate.
  std::optional<std::uint16_t> address_ref;
  std::optional<std::uint16_t> immediate_ref;
  // The immediate counts the paragraphs up to `immediate_ref` (added to a segment), not its offset.
  bool immediate_paragraphs = false;
  std::string text;
  bool executed = false;
  Flow flow = Flow::none;
  std::optional<std::uint16_t> target;  // of a direct near transfer
};

std::string hex4(std::uint32_t v) {
  char s[8];
  std::snprintf(s, sizeof s, "%04X", v & 0xFFFF);
  return s;
}

std::string label_name(std::uint16_t offset) { return "L" + hex4(offset); }

// The paragraphs from the start of the segment up to a label, rounded up; an absolute number to
// MASM because ENTRY stays at the origin wherever the code after it moves.
std::string paragraphs_of(std::uint16_t offset, std::uint16_t origin) {
  return "(" + label_name(offset) + "-ENTRY+0" + hex4(origin) + "h+15)/16";
}

bool invalid_text(std::string_view text) {
  return text.starts_with("db") || text.find("<invalid>") != std::string_view::npos;
}

// How an instruction moves IP, from its bytes.
void classify(Instruction& in, std::uint16_t offset, std::span<const std::uint8_t> bytes) {
  const EncodedInstruction e = encoded_instruction(bytes);
  const auto next = static_cast<std::uint16_t>(offset + in.length);
  auto rel8 = [&] { return static_cast<std::uint16_t>(next + static_cast<std::int8_t>(bytes.back())); };
  auto rel16 = [&] {
    const auto lo = bytes[bytes.size() - 2];
    const auto hi = bytes[bytes.size() - 1];
    return static_cast<std::uint16_t>(next + static_cast<std::int16_t>(lo | hi << 8));
  };
  if (e.operand32 || e.address32) {
    // A 32-bit transfer is left to its bytes; it is not followed.
    if (!e.two_byte && (e.opcode == 0xE9 || e.opcode == 0xEB || e.opcode == 0xC3)) in.flow = Flow::end;
    return;
  }
  using disasm::Transfer;
  const Transfer transfer = e.transfer();
  const bool byte_distance = bytes.size() == std::size_t{e.opcode_at} + 2;
  switch (transfer) {
    case Transfer::conditional:
    case Transfer::loop: in.flow = Flow::conditional; break;
    case Transfer::jump: in.flow = Flow::jump; break;
    case Transfer::call: in.flow = Flow::call; break;
    case Transfer::ret:
    case Transfer::far_jump:
    case Transfer::near_indirect_jump:
    case Transfer::far_indirect_jump: in.flow = Flow::end; return;
    default:
      // int 20h ends the program
      if (e.opcode_at == 0 && e.opcode == 0xCD && e.next == 0x20) in.flow = Flow::end;
      return;
  }
  in.target = byte_distance ? rel8() : rel16();
}

const char* register_size(std::string_view reg) {
  static constexpr std::string_view bytes[] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
  static constexpr std::string_view words[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di",
                                               "es", "cs", "ss", "ds", "fs", "gs"};
  for (auto r : bytes)
    if (reg == r) return "byte ptr ";
  for (auto r : words)
    if (reg == r) return "word ptr ";
  if (reg.size() == 3 && reg[0] == 'e') return "dword ptr ";
  return nullptr;
}

// A "0XXXXh" number at `at` in `text`: its value and length.
std::optional<std::pair<std::uint16_t, std::size_t>> hex_number_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '0' || text[at + 5] != 'h') return std::nullopt;
  std::uint32_t v = 0;
  for (std::size_t i = at + 1; i < at + 5; ++i) {
    const int d = hex_digit(text[i]);
    if (d < 0 || (text[i] >= 'a' && text[i] <= 'f')) return std::nullopt;
    v = v << 4 | static_cast<std::uint32_t>(d);
  }
  return std::pair{static_cast<std::uint16_t>(v), std::size_t{6}};
}

// Where an instruction's direct address lies among its bytes, if it has one.
std::optional<std::size_t> address_position(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == 0x26 || bytes[i] == 0x2E || bytes[i] == 0x36 || bytes[i] == 0x3E ||
                              bytes[i] == 0xF0 || bytes[i] == 0xF2 || bytes[i] == 0xF3))
    ++i;
  if (i >= bytes.size()) return std::nullopt;
  const std::uint8_t op = bytes[i];
  if (op >= 0xA0 && op <= 0xA3) return i + 1;
  if (op == 0x0F) ++i;
  if (i + 1 < bytes.size() && ((bytes[i + 1] & 0xC7) == 0x06 || (bytes[i + 1] >> 6) == 2)) return i + 2;
  return std::nullopt;
}

// Instructions whose text MASM assembles to other bytes of the same meaning: it takes the
// register forms with the direction bit set, the short accumulator and register forms, and
// 83h for an immediate that fits a byte.
bool masm_encodes_otherwise(std::span<const std::uint8_t> bytes) {
  const EncodedInstruction e = encoded_instruction(bytes);
  if (e.two_byte || e.operand32 || e.address32 || e.next < 0) return false;
  const std::uint8_t op = e.opcode;
  const int mod = e.mod(), reg = e.reg(), rm = e.next & 7;
  if (mod == 3 && op < 0x40 && (op & 7) <= 1) return true;       // ALU r/m,reg between registers
  if (mod == 3 && (op == 0x88 || op == 0x89)) return true;       // mov r/m,reg between registers
  if (op == 0x87 && mod == 3 && (reg == 0 || rm == 0)) return true;  // xchg with ax: 90h+r
  if ((op == 0x8A || op == 0x8B || op == 0x88 || op == 0x89) && reg == 0 && mod == 0 && rm == 6)
    return true;                                                 // mov al/ax with a direct address
  if ((op == 0x80 || op == 0x81) && mod == 3 && rm == 0) return true;  // immediate to al/ax
  if (op == 0x82) return true;                                   // 80h's twin
  if (op == 0x81 && bytes.size() >= 2) {
    const auto imm = static_cast<std::int16_t>(bytes[bytes.size() - 2] | bytes.back() << 8);
    if (imm >= -128 && imm <= 127) return true;
  }
  if ((op == 0xC6 || op == 0xC7) && mod == 3) return true;       // mov reg,imm: B0h+r, B8h+r
  if (op == 0xFF && mod == 3 && reg <= 1) return true;           // inc/dec reg16: 40h+r, 48h+r
  if (op == 0xFF && mod == 3 && reg == 6) return true;           // push reg16: 50h+r
  if (op == 0x8F && mod == 3) return true;                       // pop reg16: 58h+r
  return false;
}

class ProgramRipper {
 public:
  ProgramRipper(const ProgramRun& run, ProgramRipReport& report)
      : run_(run),
        report_(report),
        end_(std::uint32_t{run.origin} + static_cast<std::uint32_t>(run.bytes.size())),
        layout_(run.exe) {
    memory_.write_block({image_segment, run.origin}, run.bytes);
    cover_.assign(run.bytes.size(), -1);
    code_begin_ = run.origin;
    code_end_ = end_;
    if (layout_) {
      // Code is looked for in the entry segment, up to the paragraph the next one counts from.
      const ExeSegment& code = layout_->code_segment();
      code_base_ = std::uint32_t{code.frame} * 16;
      code_begin_ = code.start;
      if (layout_->code + 1 < layout_->segments.size())
        code_end_ = std::min<std::uint32_t>(
            end_, std::uint32_t{layout_->segments[layout_->code + 1].frame} * 16 + 16);
    }
  }

  std::string rip() {
    take_executed();
    follow_statically();
    if (layout_) {
      find_data_segment();
      settle_segments();
    }
    gather_references();
    return write();
  }

 private:
  bool inside(std::uint32_t offset) const { return offset >= run_.origin && offset < end_; }
  // Where code may lie: the program, or an .EXE program's entry segment.
  bool in_code(std::uint32_t offset) const { return offset >= code_begin_ && offset < code_end_; }
  std::size_t index(std::uint32_t offset) const { return offset - run_.origin; }
  // The first byte of the instruction that covers a byte (a site of cover_, never negative).
  std::uint8_t opcode_at(int site) const { return run_.bytes[index(static_cast<std::uint32_t>(site))]; }

  Instruction decode(std::uint16_t offset) {
    // Decoded in the code's own segment, so that the numbers in the text are its offsets.
    const auto own = static_cast<std::uint16_t>(offset - code_base_);
    disasm::DisasmState d(memory_);
    d.fetch_base = {static_cast<std::uint16_t>(image_segment + code_base_ / 16), own};
    d.disasm_ip = own;
    Instruction in;
    in.length = disasm::disasm_line(d);
    in.text = std::string(text_of(d));
    if (in.length != 0 && offset + in.length <= end_) {
      classify(in, own, bytes_at(offset, in.length));
      if (in.target) in.target = static_cast<std::uint16_t>(*in.target + code_base_);
    }
    return in;
  }

  std::span<const std::uint8_t> bytes_at(std::uint32_t offset, std::size_t length) const {
    return {run_.bytes.data() + index(offset), length};
  }

  void place(std::uint16_t offset, Instruction in) {
    for (std::size_t i = 0; i < in.length; ++i)
      if (cover_[index(offset) + i] < 0) cover_[index(offset) + i] = offset;
    if (in.target) pending_.push_back(*in.target);
    // Both sides of a conditional jump (or loop) count as reached.
    if (in.flow == Flow::conditional) pending_.push_back(static_cast<std::uint16_t>(offset + in.length));
    code_.emplace(offset, std::move(in));
  }

  void take_executed() {
    for (const std::uint16_t offset : run_.executed) {
      if (!in_code(offset)) continue;
      Instruction in = decode(offset);
      if (in.length == 0 || offset + in.length > end_) continue;
      in.executed = true;
      place(offset, std::move(in));
    }
    for (const auto& [site, target] : run_.indirect) labels_.insert(target);
  }

  // Walks from a target no run reached; the walk counts only when it meets nothing but free
  // bytes and valid instructions up to a transfer that leaves or code already known.
  void follow_statically() {
    while (!pending_.empty()) {
      const std::uint16_t start = pending_.back();
      pending_.pop_back();
      std::vector<std::pair<std::uint16_t, Instruction>> walk;
      std::uint32_t at = start;
      bool sound = false;
      while (in_code(at)) {
        if (cover_[index(at)] >= 0) {
          sound = cover_[index(at)] == static_cast<int>(at) && !walk.empty();
          break;
        }
        Instruction in = decode(static_cast<std::uint16_t>(at));
        if (in.length == 0 || at + in.length > code_end_ || invalid_text(in.text)) break;
        bool free = true;
        for (std::size_t i = 1; i < in.length; ++i) free = free && cover_[index(at) + i] < 0;
        if (!free) break;
        const Flow flow = in.flow;
        walk.emplace_back(static_cast<std::uint16_t>(at), std::move(in));
        at += walk.back().second.length;
        if (flow == Flow::jump || flow == Flow::end) {
          sound = true;
          break;
        }
      }
      if (!sound) continue;
      for (auto& [offset, in] : walk) place(offset, std::move(in));
    }
  }

  // A number an operand holds that names a place in the program or behind it.
  bool program_address(std::uint32_t v) const { return v >= run_.origin && v < end_ + reach_past_end; }

  // The place in the program that `v` names, as an offset in the segment CS holds (`via_cs`) or
  // DS holds. Through DS, a number below 100h in the code segment may as well be a place in the
  // PSP (DS holds it until the program sets it: 81h is the command line) or a count: it is taken
  // for a place only when it is no small count and no code lies there.
  std::optional<std::uint16_t> named_place(std::uint16_t v, bool via_cs) const {
    if (!layout_) return program_address(v) ? std::optional<std::uint16_t>(v) : std::nullopt;
    const ExeSegment& s = via_cs ? layout_->code_segment() : layout_->data_segment();
    const std::uint32_t m = std::uint32_t{s.frame} * 16 + v;
    if (m < s.start || m >= s.end) return std::nullopt;
    if (!via_cs && s.kind == SegmentKind::code && v < 0x100 &&
        (v < 0x10 || (m < end_ && cover_[index(m)] >= 0)))
      return std::nullopt;
    return static_cast<std::uint16_t>(m);
  }

  // The segment DS holds is the one the code loads it with: "mov reg,seg X" (its word relocated)
  // and "mov ds,reg" right behind it, the first such pair in the code that ran.
  void find_data_segment() {
    for (const auto& [offset, in] : code_) {
      const std::uint8_t op = run_.bytes[index(offset)];
      if (!in.executed || in.length != 3 || op < 0xB8 || op > 0xBF) continue;
      const auto frame = layout_->relocated.find(static_cast<std::uint16_t>(offset + 1));
      const auto next = code_.find(static_cast<std::uint16_t>(offset + 3));
      if (frame == layout_->relocated.end() || next == code_.end() || next->second.length != 2 ||
          run_.bytes[index(offset + 3)] != 0x8E || run_.bytes[index(offset + 4)] != (0xD8 | (op & 7)))
        continue;
      for (std::size_t i = 0; i < layout_->segments.size(); ++i)
        if (layout_->segments[i].frame == frame->second && layout_->segments[i].kind != SegmentKind::code) {
          layout_->take_data(i);
          return;
        }
    }
  }

  // Each segment of an .EXE program starts behind what the one in front holds: the code segment
  // its instructions and the places named through CS.
  void settle_segments() {
    std::uint32_t owned = code_begin_;
    for (const auto& [offset, in] : code_) {
      owned = std::max<std::uint32_t>(owned, offset + in.length);
      const EncodedInstruction e = encoded_instruction(bytes_at(offset, in.length));
      if (e.segment_prefix != 0x2E) continue;
      for (const std::string_view marker : {"[0", "+0"}) {
        const std::size_t at = in.text.find(marker);
        if (at == std::string::npos) continue;
        if (const auto n = hex_number_at(in.text, at + 1)) {
          const std::uint32_t m = code_base_ + n->first;
          if (m >= code_begin_ && m < code_end_) owned = std::max(owned, m + 1);
        }
      }
    }
    const std::size_t code = layout_->code;
    settle_segment_starts(*layout_, [&](std::size_t i) { return i == code ? owned : 0u; });
    code_end_ = std::min(code_end_, layout_->code_segment().end);
  }

  // A label has a type where a number had none: the size of the memory operand opening at
  // `at` is named, as the register on the other side gives it, so MASM takes any label there.
  static void name_operand_size(std::string& text, std::size_t at, const EncodedInstruction& e) {
    if (text.find(" ptr ") != std::string::npos || (e.opcode == 0x8D && !e.two_byte)) return;
    std::size_t front = at;
    if (front >= 3 && text[front - 1] == ':') front -= 3;
    // The other operand is the register on the far side of the comma.
    const std::string_view ops = std::string_view(text).substr(operand_column);
    const std::size_t c = ops.find(',');
    const char* size = nullptr;
    if (c != std::string_view::npos) {
      const std::string_view first = ops.substr(0, c);
      const std::string_view second = ops.substr(c + 1);
      size = register_size(first.find('[') == std::string_view::npos ? first : second);
    }
    if ((e.opcode == 0xC4 || e.opcode == 0xC5) && !e.two_byte) size = "dword ptr ";
    if (size != nullptr) text.insert(front, size);
  }

  // Whether the number `value` an instruction moves, compares, adds or subtracts is an address
  // in the program. A pointer register loaded, compared or moved along with it: yes. Another
  // register or memory: only a number that does not look like a constant (a multiple of 256,
  // two letters or digits, a function number for the int that follows), or a code address stored.
  // `value` is the number as written, `place` where it points in the program (for an .EXE, in
  // the load module).
  bool immediate_is_address(std::uint16_t offset, std::string_view text, std::size_t comma,
                            std::uint16_t value, std::uint16_t place) const {
    const std::string_view mnemonic = text.substr(0, text.find(' '));
    const std::string_view first = text.substr(operand_column, comma - operand_column);
    const bool arithmetic = mnemonic == "add" || mnemonic == "sub";
    if (mnemonic != "mov" && mnemonic != "cmp" && !arithmetic) return false;
    // The origin is where any .COM image starts, this one's or one it loads, and ORG keeps it
    // there; a number that falls inside an instruction names no place.
    if (value == run_.origin || within_instruction(place)) return false;
    if (first == "dx" || first == "si" || first == "di" || first == "bx" || first == "sp" || first == "bp")
      return true;
    const bool memory = first.find(" ptr ") != std::string_view::npos;
    if (mnemonic == "cmp" || (!memory && first != "ax" && first != "cx") || (value & 0xFF) == 0) return false;
    if (memory && mnemonic == "mov" && code_.contains(place) && code_.at(place).executed) return true;
    auto alphanumeric = [](unsigned c) {
      return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    };
    if (alphanumeric(value >> 8) && alphanumeric(value & 0xFF)) return false;
    if (first == "ax" && mnemonic == "mov" && function_for_interrupt(offset)) return false;
    return true;
  }

  // Whether AX, loaded at `offset`, reaches an int in the straight code that follows unchanged:
  // then it is the function's number (and its subfunction), not an address.
  bool function_for_interrupt(std::uint16_t offset) const {
    constexpr int lookahead = 4;
    std::uint32_t at = offset + code_.at(offset).length;
    for (int i = 0; i < lookahead; ++i) {
      const auto next = code_.find(static_cast<std::uint16_t>(at));
      if (at > 0xFFFF || next == code_.end()) return false;
      if (run_.bytes[index(at)] == 0xCD) return true;
      const std::string_view text = next->second.text;
      const std::string_view operand = std::string_view(text).substr(std::min(text.size(), operand_column));
      if (next->second.flow != Flow::none || operand.starts_with("a")) return false;
      at += next->second.length;
    }
    return false;
  }

  bool within_instruction(std::uint32_t value) const {
    return inside(value) && cover_[index(value)] >= 0 && !code_.contains(static_cast<std::uint16_t>(value));
  }

  // `add reg,n` right after `mov reg,sreg` moves a segment on by n paragraphs.
  bool adds_paragraphs(std::uint16_t offset, std::string_view text) const {
    if (!text.starts_with("add ") || text.size() < operand_column + 3 || text[operand_column + 2] != ',')
      return false;
    const std::string_view reg = text.substr(operand_column, 2);
    auto previous = code_.find(offset);
    if (previous == code_.begin()) return false;
    --previous;
    if (previous->first + previous->second.length != offset) return false;
    const std::string_view before = previous->second.text;
    if (!before.starts_with("mov ") || before.size() != operand_column + 5) return false;
    const std::string_view source = before.substr(operand_column + 3);
    return before.substr(operand_column, 3) == std::string(reg) + "," &&
           (source == "cs" || source == "ds" || source == "es" || source == "ss");
  }

  // The label forms of an instruction's operands, or the text unchanged; `referenced` tells
  // whether it named a place in the program.
  std::string symbolic_text(std::uint16_t offset, Instruction& in, bool& referenced) {
    std::string text = in.text;
    referenced = false;
    const EncodedInstruction e = encoded_instruction(bytes_at(offset, in.length));
    // The first "<marker>0XXXXh]" whose number is a place in the program becomes its label.
    const bool via_cs = e.segment_prefix == 0x2E;
    const auto label_operand = [&](std::string_view marker, bool data_only) {
      // Through SS in an .EXE program is its stack: no place a label names. A .COM program's SS
      // is its one segment.
      if (layout_ && e.segment_prefix == 0x36) return;
      for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
        const auto n = hex_number_at(text, at + 1);
        if (!n || at + 7 >= text.size() || text[at + 7] != ']') continue;
        const auto place = named_place(n->first, via_cs);
        if (!place) continue;
        if (data_only && inside(*place) && cover_[index(*place)] >= 0) continue;
        referenced = true;
        labels_.insert(*place);
        in.address_ref = *place;
        text.replace(at + 1, 6, label_name(*place));
        name_operand_size(text, text.rfind('[', at), e);
        return;
      }
    };
    // A direct address: "[0XXXXh]" with nothing else inside the brackets.
    label_operand("[0", false);
    // A table in the program indexed by registers: "[bx+0XXXXh]", "[bx+si+0XXXXh]" (a frame
    // offset from bp is no place in the program). Tables lie in data: a displacement that lands
    // in code is a distance between two places, the same wherever they move.
    if (!in.address_ref && (e.next >> 6) == 2 && (e.next & 7) != 6 && (e.next & 7) != 2 && (e.next & 7) != 3)
      label_operand("+0", true);
    const std::size_t comma = text.rfind(',');
    const auto n = comma == std::string::npos ? std::nullopt : hex_number_at(text, comma + 1);
    const bool immediate = n && comma + 1 + n->second == text.size();
    const std::uint32_t paragraphs_end = immediate ? std::uint32_t{n->first} * 16 : 0;
    // Only a word immediate, which the instruction ends with, can be written as the expression
    // (83h takes a byte that the processor widens: no label fits there).
    const bool word_immediate = immediate && in.length >= 2 && word_at(offset + in.length - 2u) == n->first &&
                                (e.two_byte || e.opcode != 0x83);
    // An .EXE program names its segments through the words the loader relocates: those are no
    // offsets.
    const bool relocated = word_immediate && relocates(static_cast<std::uint16_t>(offset + in.length - 2), 2);
    const auto place = word_immediate && !relocated ? named_place(n->first, false) : std::nullopt;
    if (!layout_ && word_immediate && adds_paragraphs(offset, text) && paragraphs_end <= 0xFFFF &&
        program_address(paragraphs_end)) {
      const auto paragraphs = static_cast<std::uint16_t>(paragraphs_end);
      referenced = true;
      labels_.insert(paragraphs);
      in.immediate_ref = paragraphs;
      in.immediate_paragraphs = true;
      text.replace(comma + 1, n->second, paragraphs_of(paragraphs, run_.origin));
    } else if (place && immediate_is_address(offset, text, comma, n->first, *place)) {
      // An immediate that is an address (see immediate_is_address).
      referenced = true;
      labels_.insert(*place);
      in.immediate_ref = *place;
      text.replace(comma + 1, n->second, "offset " + label_name(*place));
    }
    // A relocated word is written as its segment's name: no number is kept there.
    if (!in.target && !relocates(offset, in.length) && keeps_program_number(offset, text, via_cs))
      numbers_kept_.insert(offset);
    if (!e.two_byte && e.opcode >= 0x84 && e.opcode <= 0x87 && e.mod() == 3) {
      // MASM puts the first register of test and xchg in the reg field; the disassembler names
      // that one second.
      const std::size_t c = text.find(',', operand_column);
      text = text.substr(0, operand_column) + text.substr(c + 1) + "," +
             text.substr(operand_column, c - operand_column);
    }
    return text;
  }

  // Whether a number inside the program's bytes stays in the operands (the origin aside, which
  // ORG keeps in place): a distance, a constant, or a reference no rule found. Masks, counts,
  // ports and function numbers are no places.
  static bool may_take_address(std::string_view mnemonic) {
    for (const std::string_view m : {"mov", "cmp", "add", "sub", "adc", "sbb", "push"})
      if (mnemonic == m) return true;
    return false;
  }
  bool keeps_program_number(std::uint16_t offset, std::string_view text, bool via_cs) const {
    const std::string_view mnemonic = text.substr(0, text.find(' '));
    if (text.starts_with("mov     ax,") && function_for_interrupt(offset)) return false;
    for (std::size_t at = text.find('0', operand_column); at != std::string_view::npos; at = text.find('0', at + 1)) {
      if (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))) continue;
      const auto n = hex_number_at(text, at);
      if (!n) continue;
      const std::size_t open = text.rfind('[', at);
      const bool displacement = open != std::string_view::npos && text.find(']', open) > at;
      const auto place = layout_ ? named_place(n->first, via_cs && displacement) : std::optional(n->first);
      if (!place || !inside(*place) || *place == run_.origin) continue;
      if (displacement || may_take_address(mnemonic)) return true;
    }
    return false;
  }

  // Words in data (pointers aside) that hold the address of code or of a label: pointers no run
  // went through, or numbers that happen to match; either way a user should look at them.
  void find_numeric_data() {
    auto text = [](int c) { return c >= 0x20 && c < 0x7F; };
    for (std::uint32_t at = run_.origin; at + 1 < end_; ++at) {
      if (!data_word(at) || pointers_.contains(static_cast<std::uint16_t>(at)) ||
          pointers_.contains(static_cast<std::uint16_t>(at - 1)) || pointers_.contains(static_cast<std::uint16_t>(at + 1)))
        continue;
      const std::uint16_t word = word_at(at);
      const std::uint32_t v = code_base_ + word;  // as an offset in the code segment
      if (!inside(v) || v == run_.origin || (text(word & 0xFF) && text(word >> 8))) continue;
      if (!code_.contains(static_cast<std::uint16_t>(v)) && !labels_.contains(static_cast<std::uint16_t>(v))) continue;
      report_.numeric_data.push_back(static_cast<std::uint16_t>(at));
      ++at;
    }
  }

  void gather_references() {
    for (auto& [offset, in] : code_) {
      if (in.target && in_code(*in.target)) labels_.insert(*in.target);
      bool referenced = false;
      symbolic_[offset] = symbolic_text(offset, in, referenced);
      if (referenced) referencing_.insert(offset);
    }
    // Words in data that hold a place the run jumped to indirectly: jump tables and pointers.
    std::set<std::uint16_t> targets;
    for (const auto& [site, target] : run_.indirect) targets.insert(target);
    for (std::uint32_t at = run_.origin; at + 1 < end_; ++at) {
      if (!data_word(at)) continue;
      const auto v = static_cast<std::uint16_t>(word_at(at) + code_base_);
      if (targets.contains(v) && code_.contains(v)) {
        pointers_[static_cast<std::uint16_t>(at)] = v;
        ++at;
      }
    }
    find_tables();
    if (layout_) far_references();
    for (const auto& [at, place] : pointers_) labels_.insert(place);
    find_numeric_data();
  }

  // A word in data, clear of code and of the words the loader relocates.
  bool data_word(std::uint32_t at) const {
    if (cover_[index(at)] >= 0 || cover_[index(at) + 1] >= 0) return false;
    if (!layout_) return true;
    const auto& relocated = layout_->relocated;
    return !relocated.contains(static_cast<std::uint16_t>(at)) &&
           !relocated.contains(static_cast<std::uint16_t>(at + 1)) &&
           (at == 0 || !relocated.contains(static_cast<std::uint16_t>(at - 1)));
  }

  // Far addresses of code: the offset beside a relocated word that holds the code's frame, in a
  // far jump or call and in a pointer in data, moves with the code and so becomes its label.
  void far_references() {
    const std::uint16_t code_frame = layout_->code_segment().frame;
    for (const auto& [at, frame] : layout_->relocated) {
      if (frame != code_frame || at < 2) continue;
      const auto offset_at = static_cast<std::uint16_t>(at - 2);
      const auto place = static_cast<std::uint16_t>(code_base_ + word_at(offset_at));
      if (!in_code(place)) continue;
      const int site = cover_[index(offset_at)];
      if (site < 0 && data_word(offset_at)) {
        pointers_[offset_at] = place;
      } else if (site >= 0 && site == cover_[index(at)] && offset_at == site + 1 &&
                 (opcode_at(site) == 0x9A || opcode_at(site) == 0xEA)) {
        far_targets_[static_cast<std::uint16_t>(site)] = place;
        labels_.insert(place);
      }
    }
  }

  void find_tables() {
    // Tables of addresses: a long run of words in data that each name a place in the program
    // is no chance (text and small numbers fall outside so narrow a range).
    for (std::uint32_t at = run_.origin; at + 1 < end_;) {
      std::uint32_t run_end = at;
      while (run_end + 1 < end_ && data_word_in_program(run_end)) run_end += 2;
      if ((run_end - at) / 2 >= table_words) {
        for (std::uint32_t w = at; w < run_end; w += 2) {
          if (pointers_.contains(static_cast<std::uint16_t>(w - 1))) continue;
          pointers_[static_cast<std::uint16_t>(w)] = static_cast<std::uint16_t>(word_at(w) + code_base_);
        }
        at = run_end;
      } else {
        ++at;
      }
    }
  }

  std::uint16_t word_at(std::uint32_t at) const {
    return static_cast<std::uint16_t>(run_.bytes[index(at)] | run_.bytes[index(at) + 1] << 8);
  }
  bool data_word_in_program(std::uint32_t at) const {
    if (!data_word(at)) return false;
    const std::uint32_t v = code_base_ + word_at(at);
    return v >= code_begin_ + 0x10 && v < code_end_;
  }

  // --- writing ---------------------------------------------------------------------------------

  void line(std::string_view text) {
    out_ += text;
    out_ += "\r\n";
  }
  void instruction_line(std::string_view text, std::string_view comment = {}) {
    std::string l(15, ' ');
    l += text;
    if (!comment.empty()) {
      if (l.size() < 15 + 28) l.resize(15 + 28, ' ');
      l += " ; ";
      l += comment;
    }
    line(l);
  }

  void write_labels_at(std::uint16_t offset, bool code) {
    if (!labels_.contains(offset)) return;
    ++report_.labels;
    line(code ? label_name(offset) + ":" : label_name(offset) + "\tlabel\tbyte");
  }

  // Labels that fall inside the instruction at `offset`, as distances into it.
  void write_inner_labels(std::uint16_t offset, std::uint8_t length) {
    for (auto it = labels_.upper_bound(offset); it != labels_.end() && *it < offset + length; ++it) {
      ++report_.labels;
      line(label_name(*it) + "\tequ\t$+" + std::to_string(*it - offset));
    }
  }

  std::string transfer_line(std::uint16_t offset, const Instruction& in, bool i386) {
    const EncodedInstruction e = encoded_instruction(bytes_at(offset, in.length));
    if (!in.target || !in_code(*in.target) || e.segment_prefix != 0 || e.operand32 || e.address32 ||
        e.two_byte || e.repeat != 0 || e.lock)
      return {};
    const std::string label = label_name(*in.target);
    const std::string mnemonic = in.text.substr(0, in.text.find(' '));
    auto form = [](std::string_view m, std::string_view operand) {
      std::string s(m);
      s.resize(std::max<std::size_t>(s.size() + 1, 8), ' ');
      return s + std::string(operand);
    };
    const std::uint8_t op = e.opcode;
    if (op >= 0x70 && op <= 0x7F) return form(mnemonic, (i386 ? "short " : "") + label);
    if (op >= 0xE0 && op <= 0xE3) return form(mnemonic, label);
    if (op == 0xEB) return form("jmp", "short " + label);
    if (op == 0xE8) return form("call", label);
    if (op == 0xE9) {
      // Within a short jump's reach, either way, MASM makes the two-byte form (and a nop after
      // it for a label further on): the opcode and the distance are written out instead.
      const int distance = static_cast<int>(*in.target) - (offset + 2);
      if (distance >= -131 && distance <= 130)
        return "db      0E9h\r\n               dw      " + label + "-$-2";
      return form("jmp", label);
    }
    return {};
  }

  // The instruction as its bytes, with the words that name the program as labels; a reference
  // whose bytes cannot be found stays a number, and the report says where.
  std::string labelled_bytes(std::uint16_t offset, const Instruction& in) {
    const auto bytes = bytes_at(offset, in.length);
    std::map<std::size_t, std::string> words;
    if (in.address_ref) {
      if (const auto at = address_position(bytes); at && *at + 2 <= bytes.size())
        words[*at] = label_name(*in.address_ref);
    }
    if (in.immediate_ref && bytes.size() >= 2 && !words.contains(bytes.size() - 2))
      words[bytes.size() - 2] =
          in.immediate_paragraphs ? paragraphs_of(*in.immediate_ref, run_.origin) : label_name(*in.immediate_ref);
    const std::size_t wanted = (in.address_ref ? 1 : 0) + (in.immediate_ref ? 1 : 0);
    if (words.size() < wanted) numbers_kept_.insert(offset);
    if (const auto far = far_targets_.find(offset); far != far_targets_.end())
      words[1] = label_name(far->second);
    for (std::size_t i = 0; layout_ && i + 1 < bytes.size(); ++i)
      if (const auto r = layout_->relocated.find(static_cast<std::uint16_t>(offset + i));
          r != layout_->relocated.end())
        words[i] = frame_reference(r->second);
    std::string text;
    std::size_t i = 0;
    auto lines = [&](std::string part) {
      if (!text.empty()) text += "\r\n" + std::string(15, ' ');
      text += part;
    };
    while (i < bytes.size()) {
      if (const auto w = words.find(i); w != words.end()) {
        lines("dw      " + w->second);
        i += 2;
        continue;
      }
      std::size_t j = i;
      while (j < bytes.size() && !words.contains(j)) ++j;
      LineText form;
      bytes_form(bytes.subspan(i, j - i), form);
      lines(std::string(form.view()));
      i = j;
    }
    return text;
  }

  // The report as comment lines of a width MASM and an editor take, broken between its parts
  // and, in a long list of places, between places.
  void write_report() {
    constexpr std::size_t width = 78;
    const std::string all = report_.line();
    std::string current;
    auto flush = [&] {
      if (!current.empty()) line("; " + current);
      current.clear();
    };
    std::size_t at = 0;
    while (at < all.size()) {
      std::size_t end = all.find("; ", at);
      const bool last = end == std::string::npos;
      std::string part = all.substr(at, last ? std::string::npos : end + 1 - at);
      at = last ? all.size() : end + 2;
      if (!current.empty() && current.size() + 1 + part.size() <= width) {
        current += " " + part;
        continue;
      }
      flush();
      while (part.size() > width) {
        const std::size_t cut = part.rfind(' ', width);
        if (cut == std::string::npos || cut <= 2) break;
        current = part.substr(0, cut);
        flush();
        part = "  " + part.substr(cut + 1);
      }
      current = part;
    }
    flush();
  }

  // A relocated word: the segment whose frame it holds, which LINK relocates again.
  std::string frame_reference(std::uint16_t frame) const {
    const ExeSegment* s = layout_->at_frame(frame);
    return s != nullptr ? s->name : hex4(frame);
  }

  // Whether a word the loader relocates lies in the `length` bytes at `offset`.
  bool relocates(std::uint16_t offset, std::size_t length) const {
    if (!layout_) return false;
    const auto r = layout_->relocated.lower_bound(offset);
    return r != layout_->relocated.end() && r->first < offset + length;
  }

  // Data from `from` to `to`: strings as text, runs of one byte as dup, the rest as bytes.
  void write_data(std::uint32_t from, std::uint32_t to) {
    std::string items;
    std::size_t count = 0;
    auto flush = [&] {
      if (count != 0) instruction_line("db      " + items);
      items.clear();
      count = 0;
    };
    auto add = [&](const std::string& item) {
      if (count != 0 && items.size() + item.size() > 56) flush();
      if (count != 0) items += ',';
      items += item;
      ++count;
    };
    std::uint32_t at = from;
    while (at < to) {
      const std::uint8_t b = run_.bytes[index(at)];
      std::uint32_t same = at;
      while (same < to && run_.bytes[index(same)] == b) ++same;
      if (same - at >= 8) {
        flush();
        char item[24];
        std::snprintf(item, sizeof item, "%u dup (0%02Xh)", same - at, b);
        instruction_line(std::string("db      ") + item);
        at = same;
        continue;
      }
      std::uint32_t text_end = at;
      auto printable = [](std::uint8_t c) { return c >= 0x20 && c < 0x7F && c != '\''; };
      while (text_end < to && printable(run_.bytes[index(text_end)]) && text_end - at < 48) ++text_end;
      if (text_end - at >= 3) {
        add("'" + std::string(run_.bytes.begin() + static_cast<long>(index(at)),
                              run_.bytes.begin() + static_cast<long>(index(text_end))) + "'");
        at = text_end;
        continue;
      }
      char item[8];
      std::snprintf(item, sizeof item, "0%02Xh", b);
      add(item);
      ++at;
    }
    flush();
  }

  // The bytes from `from` to `to_end` that the program's file holds: code, then data.
  void write_range(std::uint32_t from, std::uint32_t to_end, bool i386) {
    const bool needs_any = i386;
    std::uint32_t at = from;
    while (at < std::min(to_end, end_)) {
      const auto offset = static_cast<std::uint16_t>(at);
      if (layout_ && offset == layout_->entry) line("ENTRY:");
      const auto it = code_.find(offset);
      if (it != code_.end()) {
        const Instruction& in = it->second;
        write_labels_at(offset, true);
        // Code the run entered in the middle of this instruction keeps its bytes up to there.
        std::uint32_t next = at + in.length;
        const auto later = code_.upper_bound(offset);
        const bool overlapped = later != code_.end() && later->first < next;
        if (overlapped) next = later->first;
        write_inner_labels(offset, static_cast<std::uint8_t>(next - at));
        const std::string_view comment = in.executed ? std::string_view{} : "not run";
        std::string text = overlapped ? std::string{} : transfer_line(offset, in, needs_any);
        if (text.empty() && !overlapped &&
            (masm_encodes_otherwise(bytes_at(offset, in.length)) || relocates(offset, in.length)))
          text = labelled_bytes(offset, in);
        if (text.empty()) {
          LineText form;
          if (overlapped)
            bytes_form(bytes_at(offset, next - at), form);
          else
            masm_form(symbolic_[offset], bytes_at(offset, in.length), form);
          text = std::string(form.view());
          if (!overlapped && text.starts_with("db") && referencing_.contains(offset))
            text = labelled_bytes(offset, in);
        }
        instruction_line(text, comment);
        report_.code_bytes += next - at;
        if (!in.executed) report_.static_bytes += next - at;
        at = next;
        continue;
      }
      write_labels_at(offset, false);
      const auto pointer = pointers_.find(offset);
      const bool relocated = at + 1 < end_ && relocates(offset, 1);
      if (pointer != pointers_.end() || relocated) {
        write_inner_labels(offset, 2);
        instruction_line("dw      " + (relocated ? frame_reference(layout_->relocated.at(offset))
                                                 : label_name(pointer->second)));
        report_.data_bytes += 2;
        at += 2;
        continue;
      }
      // Data up to the next label, pointer or instruction.
      std::uint32_t to = at + 1;
      while (to < std::min(to_end, end_) && !code_.contains(static_cast<std::uint16_t>(to)) &&
             !labels_.contains(static_cast<std::uint16_t>(to)) && !pointers_.contains(static_cast<std::uint16_t>(to)) &&
             !relocates(static_cast<std::uint16_t>(to), 1) && !(layout_ && to == layout_->entry))
        ++to;
      const bool named = named_data_[index(at)];
      (named ? report_.data_bytes : report_.unknown_bytes) += to - at;
      write_data(at, to);
      at = to;
    }
  }

  // Memory the program asks for past its file's last byte: labels where the program names it.
  void write_reserved(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t at = from; at < to;) {
      write_labels_at(static_cast<std::uint16_t>(at), false);
      auto next = labels_.upper_bound(static_cast<std::uint16_t>(at));
      const std::uint32_t stop = next != labels_.end() && *next < to ? *next : to;
      instruction_line("db      " + std::to_string(stop - at) + " dup (?)");
      at = stop;
    }
  }

  // LINK writes the relocations in the order it meets the words; a program linked from several
  // object files has them in another order than that of their places. Such a program is written
  // in pieces, in the table's order: each segment reopened up to the next word the table names.
  // The pieces, as the segment and where the piece ends; none when the table is in place order.
  std::vector<std::pair<std::size_t, std::uint32_t>> pieces() const {
    const auto& order = layout_->relocation_order;
    if (std::is_sorted(order.begin(), order.end())) return {};
    std::vector<std::pair<std::size_t, std::uint32_t>> out;
    std::vector<std::uint32_t> written;
    for (const ExeSegment& s : layout_->segments) written.push_back(s.start);
    for (const std::uint16_t at : order) {
      std::size_t i = 0;
      while (i + 1 < layout_->segments.size() && layout_->segments[i + 1].start <= at) ++i;
      const int site = cover_[index(at)];
      const std::uint32_t to =
          site >= 0 ? static_cast<std::uint32_t>(site) + code_.at(static_cast<std::uint16_t>(site)).length : at + 2u;
      if (to <= written[i] || to > layout_->segments[i].end) continue;
      out.emplace_back(i, to);
      written[i] = to;
    }
    return out;
  }

  // Whether the file's last byte lies inside `s` with memory the program asks for behind it.
  bool ends_inside(const ExeSegment& s) const { return s.start < end_ && end_ < s.end; }

  // An .EXE program: its segments declared in the order of their bytes (the order LINK keeps),
  // then each with its bytes. Every segment starts at any byte, so each lies where it did. LINK
  // leaves out of the file only segments at the end that hold no data: the memory behind the
  // file's last byte is a segment of its own.
  void write_segments(bool i386) {
    const ExeLayout& layout = *layout_;
    const std::string reserved = "RESERVED";
    for (const ExeSegment& s : layout.segments) {
      line(s.name + "\tSEGMENT BYTE " + (s.kind == SegmentKind::stack ? "STACK" : "PUBLIC"));
      line(s.name + "\tENDS");
      if (ends_inside(s)) {
        line(reserved + "\tSEGMENT BYTE PUBLIC");
        line(reserved + "\tENDS");
      }
    }
    std::string stack = "NOTHING";
    for (const ExeSegment& s : layout.segments)
      if (s.kind == SegmentKind::stack) stack = s.name;
    std::vector<std::uint32_t> written;
    for (const ExeSegment& s : layout.segments) written.push_back(s.start);
    auto open = [&](const ExeSegment& s) {
      line(s.name + "\tSEGMENT");
      // Once, as the code segment opens first: code put in front of it goes behind this line.
      if (s.kind == SegmentKind::code && written[layout.code] == s.start) {
        const std::string& data = layout.data_segment().name;
        line("\tASSUME\tCS:" + s.name + ", DS:" + data + ", ES:" + data + ", SS:" + stack);
      }
    };
    for (const auto& [i, to] : pieces()) {
      open(layout.segments[i]);
      write_range(written[i], to, i386);
      written[i] = to;
      line(layout.segments[i].name + "\tENDS");
    }
    for (std::size_t i = 0; i < layout.segments.size(); ++i) {
      const ExeSegment& s = layout.segments[i];
      open(s);
      write_range(written[i], s.end, i386);
      if (ends_inside(s)) {
        // Its places there count from this segment's frame.
        for (auto it = labels_.lower_bound(static_cast<std::uint16_t>(end_));
             it != labels_.end() && *it < s.end; ++it) {
          ++report_.labels;
          line(label_name(*it) + "\tequ\t$+" + std::to_string(*it - end_));
        }
        line(s.name + "\tENDS");
        line(reserved + "\tSEGMENT");
        instruction_line("db      " + std::to_string(s.end - end_) + " dup (?)");
        line(reserved + "\tENDS");
        continue;
      }
      write_reserved(std::max(s.start, end_), s.end);
      line(s.name + "\tENDS");
    }
  }

  void find_named_data() {
    named_data_.assign(run_.bytes.size(), false);
    bool named = false;
    for (std::uint32_t at = run_.origin; at < end_; ++at) {
      if (cover_[index(at)] >= 0) named = false;
      else named_data_[index(at)] = named = named || labels_.contains(static_cast<std::uint16_t>(at));
    }
  }

  std::string write() {
    find_named_data();
    ProcessorNeeds needs;
    for (const auto& [offset, in] : code_) {
      const ProcessorNeeds n = processor_needs(bytes_at(offset, in.length));
      needs.i386 = needs.i386 || n.i386;
      needs.x87 = needs.x87 || n.x87;
      needs.privileged = needs.privileged || n.privileged;
    }
    line("; " + run_.name + ": the whole program as source, from a recorded run.");
    line("; Instructions marked \"not run\" were reached only by static flow from the code that ran;");
    line("; bytes never run nor reached are data.");
    if (!run_.unfinished.empty()) {
      // Broken after the colon, to keep within the report's width.
      const std::string note = unfinished_note(run_.unfinished);
      const std::size_t colon = note.find(": ");
      line("; Note: " + note.substr(0, colon + 1));
      line(";   " + note.substr(colon + 2) + ".");
    }
    if (needs.privileged) line(".386p");
    else if (needs.any()) line(".386");
    if (needs.x87) line(".387");
    if (layout_) {
      write_segments(needs.any());
    } else {
      line("CODE\tSEGMENT PUBLIC 'CODE'");
      line("\tASSUME\tCS:CODE, DS:CODE, ES:CODE, SS:CODE");
      line("\tORG\t0" + hex4(run_.origin) + "h");
      // The entry point, apart from the program's first byte: code put in front still starts here.
      line("ENTRY:");
      write_range(run_.origin, end_, needs.any());
      // Places behind the program's last byte: its buffers and stack.
      for (auto it = labels_.lower_bound(static_cast<std::uint16_t>(std::min<std::uint32_t>(end_, 0xFFFF)));
           end_ <= 0xFFFF && it != labels_.end(); ++it) {
        ++report_.labels;
        line(label_name(*it) + "\tequ\t$+" + std::to_string(*it - end_));
      }
      line("CODE\tENDS");
    }
    line("\tEND\tENTRY");
    report_.numeric.assign(numbers_kept_.begin(), numbers_kept_.end());
    write_report();
    return out_;
  }

  const ProgramRun& run_;
  ProgramRipReport& report_;
  std::uint32_t end_;
  platform::Memory memory_;
  std::vector<int> cover_;  // by byte: the offset of the instruction over it, or -1
  std::map<std::uint16_t, Instruction> code_;
  std::vector<std::uint16_t> pending_;
  std::set<std::uint16_t> labels_;
  // Words in data that name a place in the code, and the place.
  std::map<std::uint16_t, std::uint16_t> pointers_;
  // Far jumps and calls into the code, by the instruction's offset: the place they go.
  std::map<std::uint16_t, std::uint16_t> far_targets_;
  std::optional<ExeLayout> layout_;
  std::uint32_t code_base_ = 0;  // the module offset the code segment counts from
  std::uint32_t code_begin_ = 0;
  std::uint32_t code_end_ = 0;
  std::map<std::uint16_t, std::string> symbolic_;
  std::set<std::uint16_t> referencing_;
  // By byte of the program: data that a label in front of it names, up to the next code.
  std::vector<bool> named_data_;
  std::set<std::uint16_t> numbers_kept_;  // instructions, for the report
  std::string out_;
};

}  // namespace

std::string unfinished_note(const std::string& unfinished) {
  return "the run ended while the program was " + unfinished + ": code it never reached is data";
}

std::string ProgramRipReport::line(std::size_t shown_places) const {
  auto count = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string s = count(code_bytes + data_bytes + unknown_bytes, "byte", "bytes") + ": " +
                  std::to_string(code_bytes) + " code (" + std::to_string(static_bytes) +
                  " not run), " + std::to_string(data_bytes) + " data, " + std::to_string(unknown_bytes) +
                  " unknown; " + count(labels, "label", "labels") + "; " +
                  count(numeric.size() + numeric_data.size(), "reference", "references") + " left numeric";
  if (numeric.empty() && numeric_data.empty()) return s;
  auto places = [&](const std::vector<std::uint16_t>& offsets, const char* where) {
    std::string p = std::to_string(offsets.size()) + " in " + where;
    const std::size_t shown = std::min(offsets.size(), shown_places);
    for (std::size_t i = 0; i < shown; ++i) p += (i == 0 ? " at " : " ") + hex4(offsets[i]) + "h";
    if (shown < offsets.size()) p += " ... (" + std::to_string(offsets.size() - shown) + " more, see the file)";
    return p;
  };
  return s + ": " + places(numeric, "code") + "; " + places(numeric_data, "data");
}

std::string rip_program(const ProgramRun& run, ProgramRipReport& report) {
  report = {};
  return ProgramRipper(run, report).rip();
}

}  // namespace ripper
