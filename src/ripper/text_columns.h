#pragma once
// Reading the disassembler's text the way the ripper relies on it: the mnemonic in column 0, the
// first operand in column 8, jump and call targets as bare hex digits, a direct far target with
// its colon in column 12.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/hex_number.h"
#include "disasm/disasm_state.h"

namespace ripper {

// The text of the instruction just decoded; out_ptr stands on its terminating zero.
inline std::string_view text_of(const disasm::DisasmState& d) { return {d.out_buf, d.out_ptr}; }

inline constexpr std::size_t operand_column = 8;
inline constexpr std::size_t far_colon_column = 12;
inline constexpr std::size_t far_offset_column = 13;

// The hex digits from a column up to the first character that is not one.
struct ColumnNumber {
  std::uint32_t value = 0;  // 0 when there is no digit
  char stop = '\0';         // the first character not taken; '\0' at the end of the text
  bool has_digits = false;
};

using console::hex_digit;

constexpr ColumnNumber number_at(std::string_view text, std::size_t column) {
  const console::HexNumber n = console::read_hex(text, column);
  return {n.value, n.end < text.size() ? text[n.end] : '\0', n.digits != 0};
}

constexpr bool char_at(std::string_view text, std::size_t column, char c) {
  return column < text.size() && text[column] == c;
}

// A target the instruction names itself: digits at the operand column that end the text or
// meet the colon of a far target. A register or memory operand ("bx", "word ptr [bx]") never
// reads that way: its letters stop at a character that is not a hex digit.
constexpr bool direct_target(std::string_view text) {
  const ColumnNumber n = number_at(text, operand_column);
  return n.has_digits && (n.stop == ':' || n.stop == '\0');
}

// "loop" and "call" can stand only in a mnemonic, which opens the text or follows a lock or
// repeat prefix; no operand the disassembler writes holds either word.
constexpr bool may_hold_mnemonic_words(std::string_view text) {
  return !text.empty() && (text[0] == 'l' || text[0] == 'c' || text[0] == 'r');
}

// The transfers the rip labels: jumps and loops, and calls, to a target of their own.
constexpr bool direct_jump(std::string_view text) {
  return (text.starts_with('j') ||
          (may_hold_mnemonic_words(text) && text.find("loop") != std::string_view::npos)) &&
         direct_target(text);
}
constexpr bool direct_call(std::string_view text) {
  return may_hold_mnemonic_words(text) && text.find("call") != std::string_view::npos &&
         direct_target(text);
}

// A repeat prefix in front of a jump, loop or call, which the processor ignores there: the text
// loses it ("repe    jmp 0109" becomes "jmp     0109"), so the transfer is read and labelled as
// any other; its line keeps the prefix, from the bytes.
inline void drop_repeat_prefix(disasm::DisasmState& d) {
  const std::string_view text = text_of(d);
  if (!(text.starts_with("repe    ") || text.starts_with("repne   "))) return;
  const std::string_view rest = text.substr(operand_column);
  if (!(rest.starts_with('j') || rest.starts_with("call") || rest.starts_with("loop"))) return;
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos || blank >= operand_column) return;
  char moved[sizeof d.out_buf];
  std::size_t n = 0;
  for (std::size_t i = 0; i < blank; ++i) moved[n++] = rest[i];
  while (n < operand_column) moved[n++] = ' ';
  for (std::size_t i = blank + 1; i < rest.size() && n + 1 < sizeof moved; ++i) moved[n++] = rest[i];
  for (std::size_t i = 0; i < n; ++i) d.out_buf[i] = moved[i];
  d.out_buf[n] = '\0';
  d.out_ptr = static_cast<decltype(d.out_ptr)>(n);
}

}  // namespace ripper
