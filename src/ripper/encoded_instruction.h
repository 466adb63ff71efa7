#pragma once
// The prefixes and opcode of an instruction read from its bytes, and the opcode's facts. Some
// things the assembler must be told never show in the disassembler's text (an override in front
// of outsb, an operand-size prefix on cbw or iret), so the file's form is chosen from the bytes
// as well as the text.
#include <cstdint>
#include <span>

#include "disasm/opcode_facts.h"

namespace ripper {

struct EncodedInstruction {
  std::uint8_t segment_prefix = 0;  // the last of 26h, 2Eh, 36h, 3Eh, 64h, 65h, or 0
  bool operand32 = false;           // a 66h prefix
  bool address32 = false;           // a 67h prefix
  bool lock = false;
  std::uint8_t repeat = 0;          // F2h or F3h, or 0
  bool two_byte = false;            // 0Fh and a second opcode byte
  std::uint8_t opcode = 0;          // the (second) opcode byte
  int next = -1;                    // the byte after the opcode (the ModR/M byte where it has one)
  std::uint8_t opcode_at = 0;       // where the opcode byte stands (behind the prefixes and any 0Fh)
  // A prefix of one kind given twice (two segment overrides count as one kind): the assembler
  // writes each prefix once, so the text cannot keep such bytes.
  bool repeated_prefix = false;
  // The latest processor that any prefix or the opcode asks for.
  disasm::Level level = disasm::Level::i8086;
  const disasm::OpcodeFacts* facts = &disasm::opcode_facts[0];

  int mod() const { return next < 0 ? -1 : next >> 6; }
  int reg() const { return next < 0 ? -1 : (next >> 3) & 7; }
  // How the instruction moves IP, the reg field deciding within a group.
  disasm::Transfer transfer() const {
    if (facts->group < 0 || next < 0) return facts->transfer;
    return disasm::group_transfers[static_cast<std::size_t>(facts->group)]
                                  [static_cast<std::size_t>(reg())];
  }
  // How many bytes of distance a relative transfer `length` bytes long ends in: 1 or 2 (0: another
  // kind, or a 32-bit distance, which the file does not write as data).
  std::size_t distance_bytes(std::size_t length) const {
    const std::size_t width = length - opcode_at - 1;
    return disasm::relative(facts->transfer) && (width == 1 || width == 2) ? width : 0;
  }
};

constexpr EncodedInstruction encoded_instruction(std::span<const std::uint8_t> bytes) {
  using disasm::Prefix;
  EncodedInstruction e;
  const auto note = [&e](bool& seen) {
    e.repeated_prefix = e.repeated_prefix || seen;
    seen = true;
  };
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    const disasm::OpcodeFacts& f = disasm::opcode_facts[b];
    if (f.prefix == Prefix::none) break;
    if (f.level > e.level) e.level = f.level;
    switch (f.prefix) {
      case Prefix::segment:
        e.repeated_prefix = e.repeated_prefix || e.segment_prefix != 0;
        e.segment_prefix = b;
        break;
      case Prefix::operand_size: note(e.operand32); break;
      case Prefix::address_size: note(e.address32); break;
      case Prefix::lock: note(e.lock); break;
      default:
        e.repeated_prefix = e.repeated_prefix || e.repeat != 0;
        e.repeat = b;
        break;
    }
  }
  if (i < bytes.size()) {
    const disasm::OpcodeFacts& f = disasm::opcode_facts[bytes[i]];
    if (f.level > e.level) e.level = f.level;
    e.facts = &f;
  }
  if (i + 1 < bytes.size() && e.facts->escape) {
    e.two_byte = true;
    ++i;
    e.facts = &disasm::opcode_facts_0f[bytes[i]];
    if (e.facts->level > e.level) e.level = e.facts->level;
  }
  e.opcode_at = static_cast<std::uint8_t>(i);
  if (i < bytes.size()) e.opcode = bytes[i++];
  if (i < bytes.size()) e.next = bytes[i];
  return e;
}

}  // namespace ripper
