#pragma once
// The fetch cursor: every byte of an instruction is read through `fetch_byte`, which keeps the
// cursor from wrapping inside a segment and echoes the byte on the listing line.
#include <cstdint>

#include "disasm/disasm_state.h"

namespace disasm {

// Prints one fetched byte on the listing line (printing mode only).
void echo_byte(DisasmState& s, std::uint8_t byte);

inline std::uint8_t fetch_byte(DisasmState& s) {
  const std::uint8_t byte = s.memory->read8(
      s.fetch_base.segment, static_cast<std::uint16_t>(s.fetch_base.offset + s.fetch_count));
  ++s.fetch_count;
  if (static_cast<std::uint16_t>(s.fetch_base.offset + s.fetch_count) == 0xFFFF) {
    // Move to a higher segment that reaches the same linear address, so that an instruction
    // near the segment end reads on into the next 64 KB instead of wrapping to offset 0.
    s.fetch_base.segment = static_cast<std::uint16_t>(s.fetch_base.segment + (0xFFFF >> 4));
    s.fetch_base.offset = 0xFFFF & 0x0F;
    s.fetch_count = 0;
  }
  if (s.disasm_quiet == 0) echo_byte(s, byte);
  s.out_column = static_cast<std::int16_t>(s.out_column + 2);
  ++s.insn_length;
  ++s.disasm_ip;
  return byte;
}

// The ModR/M byte of the current instruction, fetched by the first code that needs it.
inline std::uint8_t fetch_modrm(DisasmState& s) {
  if (s.modrm_byte < 0) s.modrm_byte = fetch_byte(s);
  return static_cast<std::uint8_t>(s.modrm_byte);
}

inline std::uint8_t fetch_sib(DisasmState& s) {
  if (s.sib_byte < 0) s.sib_byte = fetch_byte(s);
  return static_cast<std::uint8_t>(s.sib_byte);
}

}  // namespace disasm
