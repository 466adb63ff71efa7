#include "ripper/processor_level.h"

namespace ripper {

ProcessorNeeds processor_needs(std::span<const std::uint8_t> bytes) {
  ProcessorNeeds needs;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = bytes[i];
    switch (b) {
      // The 8086's own prefixes: segment overrides, lock and the repeats.
      case 0x26: case 0x2E: case 0x36: case 0x3E: case 0xF0: case 0xF2: case 0xF3: continue;
      // fs, gs and the operand and address size prefixes came with the 80386.
      case 0x64: case 0x65: case 0x66: case 0x67: needs.i386 = true; continue;
      default: break;
    }
    // The opcode: two-byte opcodes (80286 on), pusha to outs and the immediate forms of push and
    // imul (80186), shifts by an immediate, enter and leave (80186), the coprocessor escapes.
    if (b == 0x0F || (b >= 0x60 && b <= 0x6F) || b == 0xC0 || b == 0xC1 || b == 0xC8 || b == 0xC9)
      needs.i386 = true;
    if (b >= 0xD8 && b <= 0xDF) needs.x87 = true;
    // arpl, and the descriptor table, task, machine status, control and debug register
    // instructions.
    if (b == 0x63) needs.privileged = true;
    if (b == 0x0F && i + 1 < bytes.size()) {
      const std::uint8_t second = bytes[i + 1];
      if (second <= 0x03 || second == 0x06 || (second >= 0x20 && second <= 0x26))
        needs.privileged = true;
    }
    break;
  }
  return needs;
}

}  // namespace ripper
