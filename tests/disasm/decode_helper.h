/*
 * Turns a list of bytes, or hex text parsed into one, into the disassembler's text and length,
 * using a fresh DisasmState for each call over one memory that all calls share.
 */
#pragma once
// Decodes one instruction from a few bytes placed in an otherwise zero memory.
#include <cstdint>
#include <string>
#include <vector>

#include "disasm/disasm.h"
#include "platform/memory.h"

namespace disasm_test {

struct Decoded {
  std::string text;
  int length = 0;
};

inline platform::Memory& shared_memory() {
  static platform::Memory memory;
  return memory;
}

// The bytes stand at 1000:0100 with disasm_ip 0100h, as in a .COM program.
inline Decoded decode(const std::vector<std::uint8_t>& bytes, std::uint16_t ip = 0x0100) {
  platform::Memory& memory = shared_memory();
  constexpr platform::FarAddress at{0x1000, 0x0100};
  // All 64 bytes are rewritten, because the memory still holds the previous call's instruction;
  // bytes past the 64th are ignored.
  for (std::size_t i = 0; i < 64; ++i)
    memory.write8(at.segment, static_cast<std::uint16_t>(at.offset + i),
                  i < bytes.size() ? bytes[i] : 0);
  disasm::DisasmState state(memory);
  state.fetch_base = at;
  state.fetch_count = 0;
  state.disasm_ip = ip;
  state.disasm_quiet = 1;
  const int length = disasm::disasm_line(state);
  return {state.out_buf, length};
}

// Characters other than hex digits are skipped wherever they stand, and an odd last digit is
// dropped: "0F 2" gives the single byte 0Fh.
inline std::vector<std::uint8_t> parse_hex_bytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  int nibbles = 0;
  unsigned value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) continue;
    value = value * 16 + static_cast<unsigned>(digit);
    if (++nibbles == 2) {
      bytes.push_back(static_cast<std::uint8_t>(value));
      nibbles = 0;
      value = 0;
    }
  }
  return bytes;
}

}  // namespace disasm_test
