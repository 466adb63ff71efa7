#pragma once
// The template interpreter: walks a template, expands its codes, follows prefixes into the
// template of the next byte, and picks the templates of two-byte opcodes, groups and x87 escapes.
#include "disasm/disasm_state.h"
#include "disasm/template_language.h"

namespace disasm {

// Appends the text of template t (an absent entry shows as "<invalid>").
void run_template(DisasmState& s, const Template& t);

// Performs one three-character code: its letter and its argument character.
void expand_code(DisasmState& s, char letter, char argument);

// Chooses and runs the template of x87 escape D8h + escape (0 to 7).
void render_x87(DisasmState& s, int escape);

}  // namespace disasm
