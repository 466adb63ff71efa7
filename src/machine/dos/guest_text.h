#pragma once
// Strings that programs pass to DOS: ASCIZ names, and the $-terminated text of 09h.
#include <string>

#include "machine/registers.h"
#include "platform/memory.h"

namespace machine::dos {

// An ASCIZ argument at DS:DX, read no further than a DOS name can be long.
inline std::string name_at_ds_dx(const platform::Memory& memory, const Registers& regs) {
  return memory.read_string({regs.ds, regs.dx()}, 128);
}

}  // namespace machine::dos
