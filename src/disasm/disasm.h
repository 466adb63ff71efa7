#pragma once
// The disassembler as its callers see it: place the cursor in a DisasmState, call disasm_line
// once per instruction, read out_buf.
#include "disasm/disasm_state.h"
#include "disasm/fetch.h"
#include "disasm/listing.h"
#include "disasm/output.h"
