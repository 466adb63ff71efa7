#pragma once
// Encodings that MASM 5.10, reading the instruction's text, writes in other bytes of another
// length: a shorter form it picks itself, or a prefix the text does not show. Every line of a rip
// keeps the length of the code it came from, so that a place inside an instruction, and the
// distance a jump over it reads in its own bytes, stay where the code had them; an instruction
// the text would not keep goes into the file as its bytes.
#include <cstdint>
#include <span>
#include <string_view>

#include "ripper/encoded_instruction.h"

namespace ripper {

// `text` is the disassembler's text of the instruction made of `bytes`.
bool masm_changes_length(std::string_view text, const EncodedInstruction& e,
                         std::span<const std::uint8_t> bytes);

}  // namespace ripper
