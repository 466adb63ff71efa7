#pragma once
// x87 mnemonics by escape (D8h-DFh) times 8 plus the reg field, for memory operands and for the
// register forms the register table leaves to them. The operand size is part of the mnemonic.
#include <array>

#include "disasm/template_language.h"

namespace disasm {

inline constexpr std::array<Template, 64> x87_memory_table = {
    // D8
    "fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr",
    // D9
    "fld", absent, "fst", "fstp", "fldenv", "fldcw", "fstenv", "fstcw",
    // DA
    "fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr",
    // DB
    "fild", absent, "fist", "fistp", absent, "fldt", absent, "fstpt",
    // DC
    "faddq", "fmulq", "fcomq", "fcompq", "fsubq", "fsubrq", "fdivq", "fdivrq",
    // DD
    "fldq", absent, "fstq", "fstpq", "frstor", absent, "fsave", "fstsw",
    // DE
    "fiaddw", "fimulw", "ficomw", "ficompw", "fisubw", "fisubrw", "fidivw", "fidivrw",
    // DF
    "fildw", absent, "fistw", "fistpw", "fbldt", "fildq", "fbstpt", "fistpq",
};

static_assert(valid_table(x87_memory_table));

}  // namespace disasm
