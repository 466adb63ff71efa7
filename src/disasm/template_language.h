#pragma once
// The template language of the opcode tables: plain characters are copied, a blank is the
// separator, and "%" starts a code of exactly three characters (the "%", a code letter and an
// argument character). The tables check their templates with `valid_template` at compile time,
// so a mistyped code cannot reach the decoder.
#include <array>
#include <cstddef>
#include <cstdint>

namespace disasm {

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
// on that). A leading "*" marks the x87 entries that serve every r/m value.
inline constexpr bool valid_template(const char* t) {
  if (t == nullptr) return true;
  for (std::size_t i = t[0] == '*' ? 1 : 0; t[i] != '\0'; ++i) {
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

// "%M" names an operand the processor takes only from memory (an address, a far pointer, a
// table descriptor). Its register form is an encoding the processor refuses.
inline constexpr bool template_needs_memory(const char* t) {
  if (t == nullptr) return false;
  for (std::size_t i = 0; t[i] != '\0'; ++i)
    if (t[i] == '%' && t[i + 1] == 'M') return true;
  return false;
}

// The decoder looks at the ModR/M byte of a "%M" template before running it; that is only the
// same reading if no immediate, offset or jump distance comes before the ModR/M operands.
inline constexpr bool modrm_comes_first(const char* t) {
  for (std::size_t i = 0; t[i] != '\0'; ++i) {
    if (t[i] != '%') continue;
    const char c = t[i + 1];
    if (c == 'I' || c == 'J' || c == 'A' || c == 'O') return false;
    if (c == 'E' || c == 'M' || c == 'G' || c == 'R' || c == 'S') return true;
    i += 2;
  }
  return true;
}

inline constexpr bool template_clears_keyword(const char* t) {
  if (t == nullptr) return false;
  for (std::size_t i = 0; t[i] != '\0'; ++i)
    if (clears_size_keyword(t[i])) return true;
  return false;
}

// A table entry: the template text, or absent. Entries are written as string literals; each is
// checked when the program is compiled (an invalid one does not compile), and the scan for the
// letters that clear the size keyword is made then too, not for every instruction.
struct Template {
  const char* text = nullptr;
  bool clears_keyword = false;
  bool needs_memory = false;
  // The text that a leading mnemonic gives at the start of an empty buffer, ready to copy: the
  // mnemonic, and when a separator follows it, the blanks up to column 8. `head_used` counts the
  // template characters this stands for (0: the template starts with a code).
  char head[8] = {};
  std::uint8_t head_used = 0;
  std::uint8_t head_size = 0;

  constexpr Template() = default;
  constexpr Template(std::nullptr_t) {}
  consteval Template(const char* t) : text(t),
        clears_keyword(template_clears_keyword(t)),
        needs_memory(template_needs_memory(t)) {
    if (!valid_template(t)) throw "invalid template";
    if (needs_memory && !modrm_comes_first(t)) throw "a memory-only operand after other bytes";
    std::size_t n = 0;
    while (n < 8 && t[n] != '\0' && t[n] != ' ' && t[n] != '%' && t[n] != '*') ++n;
    if (n == 0 || n == 8) return;
    for (std::size_t i = 0; i < n; ++i) head[i] = t[i];
    head_used = static_cast<std::uint8_t>(n);
    head_size = static_cast<std::uint8_t>(n);
    if (t[n] == ' ') {
      for (std::size_t i = n; i < 8; ++i) head[i] = ' ';
      head_used = static_cast<std::uint8_t>(n + 1);
      head_size = 8;
    }
  }
  constexpr bool is_absent() const { return text == nullptr; }
  // The same template without its first character (the "*" of an x87 entry).
  constexpr Template tail() const {
    Template t;
    t.text = text + 1;
    t.clears_keyword = clears_keyword;
    t.needs_memory = needs_memory;
    return t;
  }
};

// An absent table entry.
inline constexpr Template absent{};

template <std::size_t N>
constexpr bool valid_table(const std::array<Template, N>& table) {
  for (const Template& t : table)
    if (!valid_template(t.text)) return false;
  return true;
}

}  // namespace disasm
