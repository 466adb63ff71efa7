/*
 * Reads an instruction's processor needs from its decoded bytes, not its text.
 */
#include "ripper/processor_level.h"

#include "ripper/encoded_instruction.h"

namespace ripper {

ProcessorNeeds processor_needs(std::span<const std::uint8_t> bytes) {
  const EncodedInstruction e = encoded_instruction(bytes);
  // Every level other than i8086 counts as i386; none between is told apart.
  return {.i386 = e.level != disasm::Level::i8086,
          .x87 = e.facts->coprocessor,
          .privileged = e.facts->privileged};
}

}  // namespace ripper
