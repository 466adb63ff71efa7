/*
 * Builds, at compile time, a 256-entry table indexed by the opcode's second byte. A lambda fills
 * it in rows of eight, and a slot that no row names stays absent. Each entry is a text whose "%"
 * codes stand for operands; the Template constructor checks it as the literal is converted, so
 * nothing is parsed or allocated at run time.
 */
#pragma once
// The two-byte opcode table: the template of the byte that follows 0Fh.
#include <array>

#include "disasm/template_language.h"

namespace disasm {

inline constexpr std::array<Template, 256> opcode_table_0f = [] {
  std::array<Template, 256> t{};
  // Row entry i lands at first + i, so 84h is entry 4 of the 80h row, "jz %Jv". A row given twice
  // would silently replace the earlier one.
  const auto put = [&t](int first, std::array<Template, 8> row) {
    for (int i = 0; i < 8; ++i) t[static_cast<std::size_t>(first + i)] = row[static_cast<std::size_t>(i)];
  };
  put(0x00, {"%g5", "%g6", "lar %Gv,%Ew", "lsl %Gv,%Ew", absent, "loadall", "clts", "loadall"});
  put(0x08, {"invd", "wbinvd", absent, absent, absent, absent, absent, absent});
  put(0x10, {"mov %Eb,%Gb", "mov %Ev,%Gv", "mov %Gb,%Eb", "mov %Gv,%Ev", absent, absent, absent,
             absent});
  // The general register of these moves is the r/m field, which %R names.
  put(0x20, {"mov %Rd,%Cd", "mov %Rd,%Dd", "mov %Cd,%Rd", "mov %Dd,%Rd", "mov %Rd,%Td", absent,
             "mov %Td,%Rd", absent});
  put(0x80, {"jo %Jv", "jno %Jv", "jb %Jv", "jnb %Jv", "jz %Jv", "jnz %Jv", "jbe %Jv", "ja %Jv"});
  put(0x88, {"js %Jv", "jns %Jv", "jp %Jv", "jnp %Jv", "jl %Jv", "jge %Jv", "jle %Jv", "jg %Jv"});
  put(0x90, {"seto %Eb", "setno %Eb", "setc %Eb", "setnc %Eb", "setz %Eb", "setnz %Eb",
             "setbe %Eb", "setnbe %Eb"});
  put(0x98, {"sets %Eb", "setns %Eb", "setp %Eb", "setnp %Eb", "setl %Eb", "setge %Eb",
             "setle %Eb", "setg %Eb"});
  put(0xA0, {"push fs", "pop fs", absent, "bt %Ev,%Gv", "shld %Ev,%Gv,%Ib", "shld %Ev,%Gv,cl",
             absent, absent});
  put(0xA8, {"push gs", "pop gs", absent, "bts %Ev,%Gv", "shrd %Ev,%Gv,%Ib", "shrd %Ev,%Gv,cl",
             absent, "imul %Gv,%Ev"});
  put(0xB0, {"cmpxchg %Eb,%Gb", "cmpxchg %Ev,%Gv", "lss %Gv,%Mp", "btr %Ev,%Gv", "lfs %Gv,%Mp",
             "lgs %Gv,%Mp", "movzx %Gv,%Eb", "movzx %Gv,%Ew"});
  put(0xB8, {absent, absent, "%g7 %Ev,%Ib", "btc %Ev,%Gv", "bsf %Gv,%Ev", "bsr %Gv,%Ev",
             "movsx %Gv,%Eb", "movsx %Gv,%Ew"});
  put(0xC0, {"xadd %Eb,%Gb", "xadd %Ev,%Gv", absent, absent, absent, absent, absent, absent});
  // The opcode's low three bits pick the register, so the names are plain text: CAh is entry 2,
  // edx.
  put(0xC8, {"bswap eax", "bswap ecx", "bswap edx", "bswap ebx", "bswap esp", "bswap ebp",
             "bswap esi", "bswap edi"});
  return t;
}();

static_assert(valid_table(opcode_table_0f));

}  // namespace disasm
