#pragma once
// The output buffer: text is appended at `out_ptr` and kept zero-terminated. Nothing is ever
// written past `out_buf`; text that would not fit is cut.
#include <cstddef>
#include <cstdint>

#include "disasm/disasm_state.h"

namespace disasm {

// The last index a character may take; the terminating zero follows it.
inline constexpr std::size_t out_last = out_buf_size - 2;

// Appends a character other than a tab without terminating the text; the template interpreter
// terminates it once a template is done.
inline void put_char(DisasmState& s, char c) {
  if (s.out_ptr <= out_last) s.out_buf[s.out_ptr++] = c;
}

// The separator: the first of an instruction pads with blanks to the next multiple of 8 columns
// (at least one blank), every later one is a single blank.
inline void out_tab(DisasmState& s) {
  if (!s.tab_expanded) {
    s.tab_expanded = true;
    do {
      put_char(s, ' ');
    } while (s.out_ptr % 8 != 0 && s.out_ptr <= out_last);
  } else {
    put_char(s, ' ');
  }
  s.out_buf[s.out_ptr] = '\0';
}

// Appends one character. A tab is the separator: the first of an instruction pads to the next
// multiple of 8 columns, every later one is a single blank.
inline void out_char(DisasmState& s, char c) {
  if (c == '\t') {
    out_tab(s);
    return;
  }
  put_char(s, c);
  s.out_buf[s.out_ptr] = '\0';
}

// Appends formatted text (printf conventions), cut where the buffer ends.
void out_printf(DisasmState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Appends a fixed text character by character (blanks stay blanks).
inline void out_text(DisasmState& s, const char* text) {
  while (*text != '\0') put_char(s, *text++);
  s.out_buf[s.out_ptr] = '\0';
}

// Appends `digits` upper-case hex digits of v, leading zeros included.
void out_hex(DisasmState& s, std::uint32_t v, int digits);

}  // namespace disasm
