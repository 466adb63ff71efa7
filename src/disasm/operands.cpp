#include "disasm/operands.h"


#include "disasm/decoder.h"
#include "disasm/fetch.h"
#include "disasm/output.h"

namespace disasm {
namespace {

constexpr char byte_first[] = "acdbacdb";
constexpr char byte_second[] = "llllhhhh";
constexpr char word_first[] = "acdbsbsd";
constexpr char word_second[] = "xxxxppii";

constexpr const char* memory_16[8] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};
constexpr const char* memory_32[8] = {"eax", "ecx", "edx", "ebx", "", "ebp", "esi", "edi"};
constexpr Template sib_base[8] = {"%p:[eax", "%p:[ecx", "%p:[edx", "%p:[ebx",
                                 "%p:[esp", "%p:[ebp", "%p:[esi", "%p:[edi"};
constexpr Template open_memory = "%p:[";
constexpr Template byte_ptr = "byte ptr ";
constexpr Template word_ptr = "word ptr ";
constexpr Template dword_ptr = "dword ptr ";
constexpr Template fword_ptr = "fword ptr ";
constexpr const char* sib_index[8] = {"+eax", "+ecx", "+edx", "+ebx", "", "+ebp", "+esi", "+edi"};
constexpr const char* sib_scale[4] = {"", "*2", "*4", "*8"};

std::uint32_t fetch_le(DisasmState& s, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= std::uint32_t{fetch_byte(s)} << (8 * i);
  return v;
}

std::int32_t sign_extend(std::uint32_t v, int bytes) {
  if (bytes == 1) return static_cast<std::int8_t>(v);
  if (bytes == 2) return static_cast<std::int16_t>(v);
  return static_cast<std::int32_t>(v);
}

// Sign, then the magnitude in `digits` hex digits and "h".
void out_signed(DisasmState& s, std::int32_t v, int digits) {
  const bool negative = v < 0;
  out_char(s, negative ? '-' : '+');
  out_hex(s, negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v), digits);
  out_char(s, 'h');
}

void out_number(DisasmState& s, std::uint32_t v, int digits) {
  out_hex(s, v, digits);
  out_char(s, 'h');
}

// A 32-bit value is shown as an address is: bare hex digits, four when the high word is 0000h.
// Unlike a jump target it keeps a high word of FFFFh, which is part of the value.
void out_value32(DisasmState& s, std::uint32_t v) { out_hex(s, v, (v >> 16) == 0 ? 4 : 8); }

// The keyword that tells the size of a memory operand, by the size letter of its code, as the
// processor reads the operand: an address-size prefix alone does not widen it, and a far pointer
// through memory is a double word (six bytes, "fword", with a 32-bit offset).
const Template* keyword_for(const DisasmState& s, char letter) {
  switch (letter) {
    case 'b': return &byte_ptr;
    case 'w': return &word_ptr;
    case 'd': return &dword_ptr;
    case 'v': return s.op_size == 32 ? &dword_ptr : &word_ptr;
    case 'p': return s.op_size == 32 ? &fword_ptr : &dword_ptr;
    case 's': return &fword_ptr;  // the six-byte limit and base of sgdt and its siblings
    case ' ': return nullptr;     // an address without a size (invlpg)
    default:                      // 'c', 'q': the byte or the full form by the opcode's bit 0
      if (s.wide_bit == 0) return &byte_ptr;
      return s.op_size == 32 ? &dword_ptr : &word_ptr;
  }
}

}  // namespace

const char* format_address(DisasmState& s, std::uint32_t v, bool segmented) {
  static constexpr char hex[] = "0123456789ABCDEF";
  char* p = s.addr_text;
  const auto digits = [&p](std::uint32_t value, int count) {
    for (int shift = (count - 1) * 4; shift >= 0; shift -= 4) *p++ = hex[(value >> shift) & 0xF];
  };
  const std::uint32_t high = v >> 16;
  if (high == 0x0000 || high == 0xFFFF) {
    digits(v & 0xFFFF, 4);  // "%04X" of the low word
  } else if (segmented) {
    digits(high, 4);  // "%04X:%04X"
    *p++ = ':';
    digits(v & 0xFFFF, 4);
  } else {
    digits(v, 8);  // "%08X"
  }
  *p = '\0';
  return s.addr_text;
}

void format_number(DisasmState& s, char letter, int width, bool omit_zero, int size,
                   bool is_signed) {
  int bytes = 0;
  bool far_pointer = false;
  switch (letter) {
    case 'b': bytes = 1; break;
    case 'w': bytes = 2; break;
    case 'd': bytes = 4; break;
    case 'c':
    case 'v': bytes = size == 32 ? 4 : 2; break;
    case 'q': bytes = s.wide_bit == 0 ? 1 : (s.op_size == 16 ? 2 : 4); break;
    case 'x':
      bytes = 1;
      width = 2;
      break;
    case 'p':
      bytes = size == 32 ? 6 : 4;
      far_pointer = true;
      break;
    default: return;
  }
  std::uint32_t raw = 0;
  if (far_pointer) {
    bytes -= 2;
    raw = fetch_le(s, bytes);
    const std::uint32_t segment = fetch_le(s, 2);
    out_hex(s, segment, 4);
    out_char(s, ':');
  } else {
    raw = fetch_le(s, bytes);
  }
  const std::int32_t v = sign_extend(raw, bytes);

  if (width > bytes) {
    if (letter == 'x') {
      // A byte the processor sign-extends to the operand size; under a 66h prefix that is 32 bits.
      if (s.op_size == 32)
        out_value32(s, static_cast<std::uint32_t>(v));
      else
        out_number(s, static_cast<std::uint32_t>(v) & 0xFFFF, 2 * width + 1);
      return;
    }
    if (v == 0 && omit_zero) return;
    out_signed(s, v, width + 1);
    return;
  }
  switch (bytes) {
    case 1: out_number(s, raw, 3); break;
    case 2:
      if (is_signed)
        out_signed(s, v, 5);
      else
        out_number(s, raw, 5);
      break;
    default:
      if (is_signed)
        out_signed(s, v, 9);
      else
        out_value32(s, raw);
      break;
  }
}

void register_name(DisasmState& s, int number, char letter) {
  const auto r = static_cast<std::size_t>(number & 7);
  switch (letter) {
    case 'F':
      out_text(s, "st(");
      out_char(s, static_cast<char>('0' + r));
      out_char(s, ')');
      return;
    case 'b':
      // A byte operand names a byte register, also in the two-byte opcodes (movzx, setcc).
      out_char(s, byte_first[r]);
      out_char(s, byte_second[r]);
      return;
    case 'c':
    case 'q':
      if (s.wide_bit == 0) {
        out_char(s, byte_first[r]);
        out_char(s, byte_second[r]);
        return;
      }
      if (s.op_size == 32) out_char(s, 'e');
      break;
    case 'd': out_char(s, 'e'); break;
    case 'v':
      if (s.op_size == 32) out_char(s, 'e');
      break;
    default: break;
  }
  out_char(s, word_first[r]);
  out_char(s, word_second[r]);
}

void render_modrm(DisasmState& s, char letter) {
  const int modrm = fetch_modrm(s);
  const int mod = modrm >> 6;
  const int rm = modrm & 7;
  if (mod == 3) {
    register_name(s, rm, letter);
    return;
  }
  if (s.size_keyword)
    if (const Template* keyword = keyword_for(s, letter)) run_template(s, *keyword);
  if (s.addr_size == 32) {
    if (mod == 0 && rm == 5) {
      run_template(s, open_memory);
      format_number(s, 'd', 4, false, s.addr_size, false);
      out_char(s, ']');
      return;
    }
    if (rm == 4) {
      render_sib(s, mod);
    } else {
      run_template(s, open_memory);
      out_text(s, memory_32[rm]);
    }
  } else {
    run_template(s, open_memory);
    if (mod == 0 && rm == 6) {
      format_number(s, 'w', 2, false, s.addr_size, false);
      out_char(s, ']');
      return;
    }
    out_text(s, memory_16[rm]);
  }
  const int width = s.addr_size == 32 ? 4 : 2;
  if (mod == 1) format_number(s, 'b', width, true, s.addr_size, false);
  if (mod == 2) format_number(s, 'v', width, true, s.addr_size, true);
  out_char(s, ']');
}

void render_sib(DisasmState& s, int mod) {
  const int sib = fetch_sib(s);
  const int scale = sib >> 6;
  const int index = (sib >> 3) & 7;
  const int base = sib & 7;
  if (base == 5 && mod == 0) {
    run_template(s, open_memory);
    format_number(s, 'd', 4, false, s.addr_size, false);
  } else {
    run_template(s, sib_base[base]);
  }
  out_text(s, sib_index[index]);
  if (index != 4) out_text(s, sib_scale[scale]);
}

int jump_size(const DisasmState& s, char letter) {
  switch (letter) {
    case 'b': return 1;
    case 'w': return 2;
    case 'd': return 4;
    case 'v': return s.op_size == 32 ? 4 : 2;
    default: return 0;
  }
}

void render_jump_target(DisasmState& s, char letter) {
  const int bytes = jump_size(s, letter);
  if (bytes == 0) return;
  const std::int32_t displacement = sign_extend(fetch_le(s, bytes), bytes);
  const std::uint32_t target = static_cast<std::uint32_t>(displacement) +
                               static_cast<std::uint32_t>(static_cast<std::int16_t>(s.disasm_ip));
  out_text(s, format_address(s, target, true));
}

}  // namespace disasm
