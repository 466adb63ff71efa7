#pragma once
// The groups: opcodes whose operation is chosen by the reg field of the ModR/M byte. Groups 0, 1,
// 7, 8 and 9 hold bare mnemonics, their operands stand in the calling template, so a reg field
// that names no operation still takes the bytes of its operands.
#include <array>

#include "disasm/template_language.h"

namespace disasm {

using Group = std::array<Template, 8>;

inline constexpr std::array<Group, 10> group_table = {{
    // 0: 80h-83h
    {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"},
    // 1: C0h, C1h, D0h-D3h
    {"rol", "ror", "rcl", "rcr", "shl", "shr", "shl", "sar"},
    // 2: F6h, F7h. "not" and "neg" take %Ec like their siblings, so the byte form F6h names a
    // byte register and F7h a 16- or 32-bit one, as the processor reads them.
    {"test %Eq,%Iq", "test %Eq,%Iq", "not %Ec", "neg %Ec", "mul %Ec", "imul %Ec", "div %Ec",
     "idiv %Ec"},
    // 3: FEh
    {"inc %Eb", "dec %Eb", absent, absent, absent, absent, absent, absent},
    // 4: FFh
    {"inc %Ev", "dec %Ev", "call %Kn%Ev", "call %Kf%Mp", "jmp %Kn%Ev", "jmp %Kf%Mp", "push %Ev",
     absent},
    // 5: 0F 00
    {"sldt %Ew", "str %Ew", "lldt %Ew", "ltr %Ew", "verr %Ew", "verw %Ew", absent, absent},
    // 6: 0F 01. /7 is the 80486's invlpg, whose operand is an address of no size; without it
    // the instruction would lose its displacement bytes.
    {"sgdt %Ms", "sidt %Ms", "lgdt %Ms", "lidt %Ms", "smsw %Ew", absent, "lmsw %Ew",
     "invlpg %M "},
    // 7: 0F BA
    {absent, absent, absent, absent, "bt", "bts", "btr", "btc"},
    // 8: C6h, C7h
    {"mov", absent, absent, absent, absent, absent, absent, absent},
    // 9: 8Fh
    {"pop", absent, absent, absent, absent, absent, absent, absent},
}};

static_assert([] {
  for (const Group& g : group_table)
    if (!valid_table(g)) return false;
  return true;
}());

}  // namespace disasm
