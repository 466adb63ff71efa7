#pragma once
// The prefixes and opcode of an instruction read from its bytes. Some things the assembler must
// be told never show in the disassembler's text (an override in front of outsb, an operand-size
// prefix on cbw or iret), so the file's form is chosen from the bytes as well as the text.
#include <cstdint>
#include <span>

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

  int mod() const { return next < 0 ? -1 : next >> 6; }
  int reg() const { return next < 0 ? -1 : (next >> 3) & 7; }
};

constexpr EncodedInstruction encoded_instruction(std::span<const std::uint8_t> bytes) {
  EncodedInstruction e;
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    if (b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65) {
      e.repeated_prefix = e.repeated_prefix || e.segment_prefix != 0;
      e.segment_prefix = b;
    } else if (b == 0x66) {
      e.repeated_prefix = e.repeated_prefix || e.operand32;
      e.operand32 = true;
    } else if (b == 0x67) {
      e.repeated_prefix = e.repeated_prefix || e.address32;
      e.address32 = true;
    } else if (b == 0xF0) {
      e.repeated_prefix = e.repeated_prefix || e.lock;
      e.lock = true;
    } else if (b == 0xF2 || b == 0xF3) {
      e.repeated_prefix = e.repeated_prefix || e.repeat != 0;
      e.repeat = b;
    } else {
      break;
    }
  }
  if (i < bytes.size() && bytes[i] == 0x0F && i + 1 < bytes.size()) {
    e.two_byte = true;
    ++i;
  }
  e.opcode_at = static_cast<std::uint8_t>(i);
  if (i < bytes.size()) e.opcode = bytes[i++];
  if (i < bytes.size()) e.next = bytes[i];
  return e;
}

}  // namespace ripper
