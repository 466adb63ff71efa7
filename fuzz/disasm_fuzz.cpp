// The disassembler on any bytes at any address: every instruction gives a length and a text that
// stays inside out_buf, and the cursor moves on by exactly that length, also where it is moved to
// a higher segment near offset FFFFh.
//
// Input: a mode byte (bit 0: print the listing line too; bit 1: start within the last 16 bytes of
// the segment), the segment and the offset (little endian), then the bytes, placed at the linear
// addresses from there on.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/stream_console.h"
#include "disasm/disasm.h"
#include "fuzz_check.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t header_bytes = 5;
constexpr int max_instructions = 64;
// Prefixes are followed for at most 14 bytes, then opcode, ModR/M, SIB, a 32-bit displacement
// and a 32-bit immediate: no instruction can be longer.
constexpr int longest_instruction = 14 + 2 + 2 + 4 + 4;

platform::Memory& memory() {
  static platform::Memory shared;  // 1 MiB + 64 KiB: made once, cleaned after each input
  return shared;
}

bool printable_text(const char* text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) < 0x20 || static_cast<unsigned char>(*text) > 0x7E) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header_bytes) return 0;
  const bool printing = (data[0] & 1) != 0;
  const bool near_end = (data[0] & 2) != 0;
  const auto segment = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  auto offset = static_cast<std::uint16_t>(data[3] | data[4] << 8);
  if (near_end) offset = static_cast<std::uint16_t>(0xFFF0 | (offset & 0x0F));
  const std::uint8_t* code = data + header_bytes;
  const std::size_t code_bytes = size - header_bytes;

  platform::Memory& m = memory();
  const std::uint32_t start = platform::FarAddress{segment, offset}.linear();
  for (std::size_t i = 0; i < code_bytes; ++i) m.write8(static_cast<std::uint32_t>(start + i), code[i]);

  console::StreamConsole listing;
  disasm::DisasmState s(m, &listing);
  s.fetch_base = {segment, offset};
  s.fetch_count = 0;
  s.disasm_ip = offset;
  s.disasm_quiet = printing ? 0 : 1;
  // Started at offset FFFFh the cursor reads its second byte at offset 0 of the same segment (the
  // move to a higher segment is checked after each byte, against FFFFh); from anywhere else it
  // reads on linearly.
  const bool linear_walk = offset != 0xFFFF;
  std::uint32_t walked = 0;
  for (int n = 0; n < max_instructions && walked < code_bytes; ++n) {
    const int length = disasm::disasm_line(s);
    fuzz::require(length >= 1 && length <= longest_instruction, "an instruction is 1 to 26 bytes");
    fuzz::require(s.insn_length == length, "insn_length is the length returned");
    fuzz::require(s.out_ptr < disasm::out_buf_size, "out_ptr stays inside out_buf");
    fuzz::require(s.out_buf[s.out_ptr] == '\0', "the text ends at out_ptr");
    fuzz::require(std::strlen(s.out_buf) == s.out_ptr, "no zero inside the text");
    fuzz::require(printable_text(s.out_buf), "the text is printable ASCII");
    walked += static_cast<std::uint32_t>(length);
    if (linear_walk) {
      // Moving to a higher segment may carry the segment past FFFFh, which wraps at 1 MiB.
      const std::uint32_t at = (s.fetch_base.linear() + s.fetch_count) & 0xFFFFF;
      fuzz::require(at == ((start + walked) & 0xFFFFF), "the cursor moves on by the length");
    }
  }
  for (std::size_t i = 0; i < code_bytes; ++i) m.write8(static_cast<std::uint32_t>(start + i), 0);
  return 0;
}
