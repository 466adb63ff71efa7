#pragma once
// The length of one instruction in memory, read without a listing: what the execution record
// needs to mark where each instruction of a block begins.
#include <cstdint>

#include "platform/memory.h"

namespace disasm {

std::uint8_t instruction_length(const platform::Memory& memory, std::uint32_t linear);

}  // namespace disasm
