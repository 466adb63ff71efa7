#pragma once
// The template language of the opcode tables: plain characters are copied, a blank is the
// separator, and "%" starts a code of exactly three characters (the "%", a code letter and an
// argument character). The tables check their templates with `valid_template` at compile time,
// so a mistyped code cannot reach the decoder.
#include <array>
#include <cstddef>

namespace disasm {

// An absent table entry.
inline constexpr const char* absent = nullptr;

// Code letters the decoder expands; any other letter would silently produce nothing.
inline constexpr bool known_code_letter(char letter) {
  for (const char c : {'E', 'M', 'G', 'R', 'S', 'C', 'D', 'T', 'I', 'J', 'A', 'O', 'P', 'e', 'w',
                       'd', 'j', 'K', 'p', 's', '2', 'g', 'f'})
    if (c == letter) return true;
  return false;
}

// Letters that, anywhere in a template, switch the size keyword off for the whole instruction:
// an operand that names a register already tells the size.
inline constexpr bool clears_size_keyword(char c) {
  return c == 'C' || c == 'D' || c == 'F' || c == 'G' || c == 'R' || c == 'S' || c == 'T';
}

// Every code complete and known, and no upper-case letter outside a code (the keyword scan relies
// on that).
inline constexpr bool valid_template(const char* t) {
  if (t == nullptr) return true;
  for (std::size_t i = 0; t[i] != '\0'; ++i) {
    if (t[i] == '%') {
      if (t[i + 1] == '\0' || t[i + 2] == '\0') return false;
      if (!known_code_letter(t[i + 1])) return false;
      i += 2;
    } else if (t[i] >= 'A' && t[i] <= 'Z') {
      return false;
    }
  }
  return true;
}

template <std::size_t N>
constexpr bool valid_table(const std::array<const char*, N>& table) {
  for (const char* t : table)
    if (!valid_template(t)) return false;
  return true;
}

}  // namespace disasm
