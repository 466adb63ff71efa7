/*
 * Appends formatted text and fixed-width hex at `out_ptr`, leaving the buffer zero-terminated
 * after each call.
 */
#include "disasm/output.h"

#include <cstdarg>
#include <cstdio>

namespace disasm {

void out_printf(DisasmState& s, const char* format, ...) {
  // Keeps the unsigned size passed below from wrapping or reaching zero.
  if (s.out_ptr >= out_buf_size) s.out_ptr = out_buf_size - 1;
  std::va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(s.out_buf + s.out_ptr, out_buf_size - s.out_ptr, format, args);
  va_end(args);
  if (written > 0) {
    s.out_ptr += static_cast<std::size_t>(written);
    // vsnprintf returns the length the full text needed, even when it was cut, so the index is
    // pulled back to the terminating zero.
    if (s.out_ptr > out_buf_size - 1) s.out_ptr = out_buf_size - 1;
  }
  s.out_buf[s.out_ptr] = '\0';
}

void out_hex(DisasmState& s, std::uint32_t v, int digits) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::uint64_t wide = v;  // nine digits shift by 32
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) put_char(s, hex[(wide >> shift) & 0xF]);
  s.out_buf[s.out_ptr] = '\0';
}

}  // namespace disasm
