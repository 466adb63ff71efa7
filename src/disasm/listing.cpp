#include "disasm/listing.h"

#include <cstring>

#include "disasm/decoder.h"
#include "disasm/fetch.h"
#include "disasm/opcode_table.h"
#include "disasm/output.h"

namespace disasm {

std::uint8_t disasm_line(DisasmState& s) {
  const bool printing = s.disasm_quiet == 0 && s.console != nullptr;
  if (printing)
    s.console->console_printf("%04X:%04X ", s.fetch_base.segment,
                              static_cast<unsigned>(static_cast<std::uint16_t>(
                                  s.fetch_base.offset + s.fetch_count)));
  s.seg_override = 0;
  s.sib_byte = -1;
  s.modrm_byte = -1;
  s.op_size = 16;
  s.addr_size = 16;
  s.out_column = 0;
  s.out_ptr = 0;
  s.out_buf[0] = '\0';
  s.tab_expanded = false;
  s.insn_length = 0;
  s.prefix_bytes = 0;

  const std::uint8_t b = fetch_byte(s);
  s.wide_bit = b & 1;
  s.size_keyword = true;
  if (const char* t = opcode_table[b]; t == nullptr) {
    out_char(s, 'd');
    out_char(s, 'b');
    out_char(s, '\t');
    out_hex(s, b, 2);
    out_char(s, 'h');
  } else {
    run_template(s, t);
  }

  if (printing) {
    // A negative width is printf's left-justified field: instructions of 8 bytes or more
    // still get blanks after their hex digits.
    s.console->console_printf("%*s", 15 - s.out_column, " ");
    s.out_column = static_cast<std::int16_t>(std::strlen(s.out_buf) + 15);
    do {
      out_char(s, ' ');
      ++s.out_column;
    } while (s.out_column < 43);
    s.console->console_printf("%s\n", s.out_buf);
  }
  return s.insn_length;
}

}  // namespace disasm
