#pragma once
// Which processor an instruction asks for, judged by its bytes: the assembler has to be told
// before it accepts anything beyond the 8086, and told of the coprocessor so that it adds no
// WAIT of its own in front of each coprocessor instruction.
#include <cstdint>
#include <span>

#include "ripper/rip_tables.h"

namespace ripper {

ProcessorNeeds processor_needs(std::span<const std::uint8_t> bytes);

}  // namespace ripper
