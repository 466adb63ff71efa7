#include "disasm/fetch.h"

#include <string_view>

namespace disasm {

void echo_byte(DisasmState& s, std::uint8_t byte) {
  // "%02X" at the console cursor, written directly: the disassembler needs nothing of the
  // console but its write.
  static constexpr char hex[] = "0123456789ABCDEF";
  const char digits[2] = {hex[byte >> 4], hex[byte & 0xF]};
  if (s.listing) s.listing.write(std::string_view(digits, 2));
}

}  // namespace disasm
