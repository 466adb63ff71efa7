#include "disasm/fetch.h"

namespace disasm {

void echo_byte(DisasmState& s, std::uint8_t byte) {
  if (s.console != nullptr) s.console->console_printf("%02X", byte);
}

}  // namespace disasm
