#pragma once
// The form of an instruction line that MASM 5.10 assembles back to the same instruction. The
// disassembler's text is written for reading; where MASM would read it as other code, or not at
// all, the line is reworded, and where MASM has no wording for the instruction its bytes are
// written as data.
#include <cstdint>
#include <span>
#include <string_view>

#include "ripper/line_text.h"

namespace ripper {

// Most instructions are written as the disassembler reads them, which a look at their opcode's
// facts tells without taking the text apart; `every` takes each instruction through all the
// rules instead (the two must agree).
enum class FormRules { fast, every };
enum class FormPath { plain, by_rules };

// `text` is the disassembler's text of the instruction made of `bytes`, with any label operand
// already in place. Appends the line's text (no indent, no trailing blanks) to `out`, and says
// whether the fast look alone decided it.
FormPath masm_form(std::string_view text, std::span<const std::uint8_t> bytes, LineText& out,
                   FormRules rules = FormRules::fast);

// The instruction as data: "db", the separator, and each byte as "0D6h", comma-separated.
void bytes_form(std::span<const std::uint8_t> bytes, LineText& out);

}  // namespace ripper
