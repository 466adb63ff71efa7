#pragma once
// The program a pop-up interrupted, read from the frame of nine registers that the handler pushed
// on top of the interrupt's own three words (the stack pointer at the trap points at it).
#include <cstdint>

#include "machine/registers.h"
#include "platform/memory.h"

namespace tool_host {

// The registers the interrupted program will go on with; SP as it was before the interrupt.
machine::Registers interrupted_program(const platform::Memory& memory, const machine::Registers& trap);

}  // namespace tool_host
