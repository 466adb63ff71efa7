/*
 * Runs the decoder on a private DisasmState, quiet by default, so only the byte count comes out.
 */
#include "disasm/instruction_length.h"

#include "disasm/disasm.h"

namespace disasm {

std::uint8_t instruction_length(const platform::Memory& memory, std::uint32_t linear) {
  DisasmState d(memory);
  d.fetch_base = platform::FarAddress::normalised(linear);
  d.disasm_ip = d.fetch_base.offset;
  return disasm_line(d);
}

}  // namespace disasm
