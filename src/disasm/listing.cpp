/*
 * Decodes one instruction per call: the first byte picks a template, and running it fetches the
 * remaining bytes and builds the text in out_buf. When printing, the address and hex bytes reach
 * the console during decoding, the text only afterwards. The cursor is not reset, so repeated
 * calls walk forward through the code.
 */
#include "disasm/listing.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "disasm/decoder.h"
#include "disasm/fetch.h"
#include "disasm/opcode_table.h"
#include "disasm/output.h"

namespace disasm {

std::uint8_t disasm_line(DisasmState& s) {
  const bool printing = s.disasm_quiet == 0 && static_cast<bool>(s.listing);
  if (printing) {
    char address[11];
    std::snprintf(address, sizeof address, "%04X:%04X ", s.fetch_base.segment,
                  static_cast<unsigned>(static_cast<std::uint16_t>(s.fetch_base.offset +
                                                                   s.fetch_count)));
    s.listing.write(std::string_view(address, 10));
  }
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
  // F1h is the one absent entry, so it becomes a one-byte db line.
  if (const Template& t = opcode_table[b]; t.is_absent()) {
    put_char(s, 'd');
    put_char(s, 'b');
    out_tab(s);
    out_hex(s, b, 2);
    out_char(s, 'h');
  } else {
    run_template(s, t);
  }

  if (printing) {
    // The hex column is filled to 15 characters; from 8 bytes on, the field of "%*s" with the
    // negative width 15 - out_column is left-justified, so 2n - 15 blanks still follow.
    const int width = 15 - s.out_column;
    static constexpr std::string_view spaces = "                                ";
    // Three bytes leave width 9, so nine blanks; ten bytes leave -5, so five.
    for (int blanks = width < 0 ? -width : (width > 1 ? width : 1); blanks > 0;
         blanks -= static_cast<int>(spaces.size()))
      s.listing.write(spaces.substr(0, static_cast<std::size_t>(blanks) < spaces.size()
                                                    ? static_cast<std::size_t>(blanks)
                                                    : spaces.size()));
    // A text of 10 characters starts at 25 and takes 18 passes to reach 43. The blanks go into
    // out_buf itself, and even a longer text gets one.
    s.out_column = static_cast<std::int16_t>(std::strlen(s.out_buf) + 15);
    do {
      out_char(s, ' ');
      ++s.out_column;
    } while (s.out_column < 43);
    char line[out_buf_size + 1];
    const std::size_t length = std::strlen(s.out_buf);
    std::memcpy(line, s.out_buf, length);
    line[length] = '\n';
    s.listing.write(std::string_view(line, length + 1));
  }
  return s.insn_length;
}

}  // namespace disasm
