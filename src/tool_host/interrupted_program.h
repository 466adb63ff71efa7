#pragma once
// The program a pop-up interrupted, read from the frame of nine registers that the handler pushed
// on top of the interrupt's own three words (the stack pointer at the trap points at it).
#include <cstdint>

#include "platform/memory.h"
#include "machine/registers.h"

namespace tool_host {

// AL at the trap: how the handler was entered.
enum class PopupEntry : std::uint8_t {
  interrupt = 0,  // the hotkey, the trigger or the timer: the frame's IP, CS and FLAGS
  dos_idle = 1,   // int 28h: when DOS made it, the program is the caller of the waiting DOS call
};

// The registers the interrupted program will go on with; SP as it was before the interrupt.
machine::Registers interrupted_program(const platform::Memory& memory, const machine::Registers& trap);

}  // namespace tool_host
