#pragma once
// Operand renderers: register names, memory references in 16-bit and 32-bit addressing,
// immediates, displacements, offsets, far pointers and relative jump targets. All numbers are
// upper-case hex; 8- and 16-bit numbers from the instruction and displacements carry an "h" and a
// leading digit, jump targets are four bare digits (the ripper reads them back), and other 32-bit
// values (immediates, offsets, direct addresses) are bare digits like addresses.
#include <cstdint>

#include "disasm/disasm_state.h"

namespace disasm {

// "%04X" when the high word is 0000h or FFFFh, else "%04X:%04X" (segmented) or "%08X".
const char* format_address(DisasmState& s, std::uint32_t v, bool segmented);

// Fetches one number of the size named by `letter` and appends its text. `width` is the width in
// bytes of the field that shows it (0 for none); a wider field than the number marks a
// displacement shown with its sign.
void format_number(DisasmState& s, char letter, int width, bool omit_zero, int size,
                   bool is_signed);

void register_name(DisasmState& s, int number, char letter);

// The operand named by the ModR/M byte: a register when mod is 3, else a memory reference with
// its size keyword, segment override, brackets and displacement.
void render_modrm(DisasmState& s, char letter);

// Base, index and scale of the SIB byte, with the opening of the memory reference.
void render_sib(DisasmState& s, int mod);

int jump_size(const DisasmState& s, char letter);

// The target of a relative jump, call or loop: the displacement plus `disasm_ip`.
void render_jump_target(DisasmState& s, char letter);

}  // namespace disasm
