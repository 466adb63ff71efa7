#include "disasm/decoder.h"

#include <cstring>

#include "disasm/fetch.h"
#include "disasm/group_table.h"
#include "disasm/opcode_table.h"
#include "disasm/opcode_table_0f.h"
#include "disasm/operands.h"
#include "disasm/output.h"
#include "disasm/template_language.h"
#include "disasm/x87_memory_table.h"
#include "disasm/x87_register_table.h"

namespace disasm {
namespace {

constexpr char segment_letters[] = "ecsdfg";
constexpr Template open_memory = "%p:[";
// The operand of an x87 memory form: a separator and the memory reference, never a keyword.
constexpr Template x87_operand = " %EF";

int reg_field(DisasmState& s) { return (fetch_modrm(s) >> 3) & 7; }
int rm_field(DisasmState& s) { return fetch_modrm(s) & 7; }

void show_override(DisasmState& s) {
  if (s.seg_override == 0) return;
  put_char(s, s.seg_override);
  put_char(s, 's');
  put_char(s, ':');
}

// A prefix hands over to the template of the byte that follows it.
void decode_next_opcode(DisasmState& s) {
  if (s.prefix_bytes >= max_prefix_bytes) {
    // One more prefix would make an instruction longer than the processor accepts.
    run_template(s, absent);
    return;
  }
  ++s.prefix_bytes;
  const std::uint8_t b = fetch_byte(s);
  s.wide_bit = b & 1;
  run_template(s, opcode_table[b]);
}

void out_indexed(DisasmState& s, char first, char second, int number) {
  put_char(s, first);
  if (second != 0) put_char(s, second);
  put_char(s, static_cast<char>('0' + number));
}

}  // namespace

void run_template(DisasmState& s, const Template& t) {
  if (t.is_absent()) {
    out_text(s, "<invalid>");
    return;
  }
  // Every template with "%M" takes the ModR/M byte before any other operand byte, so looking at
  // it first changes nothing in what is fetched.
  if (t.needs_memory && (fetch_modrm(s) >> 6) == 3) {
    out_text(s, "<invalid>");
    return;
  }
  if (t.clears_keyword) s.size_keyword = false;
  const char* c = t.text;
  if (s.out_ptr == 0 && t.head_used != 0) {
    // The usual start of an instruction: copy the mnemonic and its padding at once.
    std::memcpy(s.out_buf, t.head, sizeof t.head);
    s.out_ptr = t.head_size;
    if (t.head_size == 8) s.tab_expanded = true;
    c += t.head_used;
  }
  for (;; ++c) {
    switch (*c) {
      case '\0': s.out_buf[s.out_ptr] = '\0'; return;
      case '%':
        expand_code(s, c[1], c[2]);
        c += 2;
        break;
      case ' ': out_tab(s); break;
      default: put_char(s, *c); break;
    }
  }
}

void expand_code(DisasmState& s, char letter, char a) {
  const bool op32 = s.op_size == 32;
  switch (letter) {
    case 'E':
    case 'M': render_modrm(s, a); break;
    case 'G':
      if (a == 'F')
        register_name(s, rm_field(s), 'F');
      else
        register_name(s, reg_field(s), a);
      s.size_keyword = false;
      break;
    case 'R':
      // The general register of the control, debug and test register moves is the r/m field.
      register_name(s, rm_field(s), a);
      s.size_keyword = false;
      break;
    case 'S': {
      const int reg = reg_field(s);
      // Registers 6 and 7 name no segment register; the processor refuses them.
      if (reg < 6) {
        put_char(s, segment_letters[reg]);
        put_char(s, 's');
      } else {
        out_text(s, "<invalid>");
      }
      s.size_keyword = false;
      break;
    }
    case 'C': out_indexed(s, 'C', 0, reg_field(s)); s.size_keyword = false; break;
    case 'D': out_indexed(s, 'D', 0, reg_field(s)); s.size_keyword = false; break;
    case 'T': out_indexed(s, 't', 'r', reg_field(s)); s.size_keyword = false; break;
    case 'I': format_number(s, a, 0, false, s.op_size, false); break;
    case 'J': render_jump_target(s, a); break;
    case 'A':
      // The far pointer's offset is sized by the operand size, as the processor reads it.
      format_number(s, a, op32 ? 4 : 2, false, s.op_size, false);
      break;
    case 'O':
      run_template(s, open_memory);
      format_number(s, a, s.addr_size == 32 ? 4 : 2, false, s.addr_size, false);
      put_char(s, ']');
      break;
    case 'P': show_override(s); break;
    case 'e':
      if (op32) {
        put_char(s, a == 'w' ? 'd' : 'e');
        if (a == 'w') break;
      }
      put_char(s, a);
      break;
    case 'w':
      put_char(s, op32 ? 'd' : 'w');
      put_char(s, a);
      break;
    case 'd':
      if (op32) put_char(s, 'd');
      put_char(s, a);
      break;
    case 'j':
      // jcxz or jecxz: the count register follows the address size alone.
      if (s.addr_size == 32) put_char(s, 'e');
      break;
    case 'K': break;
    case 'p':
      switch (a) {
        case ':': show_override(s); break;
        case 'c':
        case 'd':
        case 'e':
        case 'f':
        case 'g':
        case 's':
          s.seg_override = a;
          decode_next_opcode(s);
          break;
        case ' ': decode_next_opcode(s); break;
        default: break;
      }
      break;
    case 's':
      // A size prefix selects 32 bits; the processor takes a repeated one as the same choice,
      // not as a switch back to 16.
      if (a == 'o') {
        s.op_size = 32;
        decode_next_opcode(s);
      } else if (a == 'a') {
        s.addr_size = 32;
        decode_next_opcode(s);
      }
      break;
    case '2': run_template(s, opcode_table_0f[fetch_byte(s)]); break;
    case 'g':
      if (a >= '0' && static_cast<std::size_t>(a - '0') < group_table.size())
        run_template(s, group_table[static_cast<std::size_t>(a - '0')]
                                   [static_cast<std::size_t>(reg_field(s))]);
      break;
    case 'f':
      if (a >= '0' && a <= '7') render_x87(s, a - '0');
      break;
    default: break;
  }
}

void render_x87(DisasmState& s, int escape) {
  const int modrm = fetch_modrm(s);
  const auto index = static_cast<std::size_t>(escape * 8 + ((modrm >> 3) & 7));
  const X87RegisterEntry& entry = x87_register_table[index];
  if ((modrm >> 6) == 3 && entry.present) {
    if (entry.serves_every_rm())
      run_template(s, entry.row[0].tail());
    else
      run_template(s, entry.row[static_cast<std::size_t>(modrm & 7)]);
    return;
  }
  run_template(s, x87_memory_table[index]);
  run_template(s, x87_operand);
}

}  // namespace disasm
