#pragma once
// The listing line: the one entry point of the disassembler.
#include <cstdint>

#include "disasm/disasm_state.h"

namespace disasm {

// Disassembles the instruction at the fetch cursor into `out_buf` and returns its length in
// bytes (1 or more). With `disasm_quiet` 0 it also prints the listing line on the console:
// "SSSS:OOOO ", the bytes in hex padded to 15 columns, the text padded to at least 28
// characters, and a line feed.
std::uint8_t disasm_line(DisasmState& s);

}  // namespace disasm
