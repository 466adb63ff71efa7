#pragma once
// The one-byte opcode table: the template of every first opcode byte, and of the byte that
// follows a prefix. An operand written "%M" is one the processor takes only from memory; an
// operation chosen by the reg field is a group, whose unused entries are absent.
#include <array>

#include "disasm/template_language.h"

namespace disasm {

inline constexpr std::array<Template, 256> opcode_table = {
    // 00-0F
    "add %Eb,%Gb", "add %Ev,%Gv", "add %Gb,%Eb", "add %Gv,%Ev", "add al,%Ib", "add %eax,%Iv",
    "push es", "pop es",
    "or %Eb,%Gb", "or %Ev,%Gv", "or %Gb,%Eb", "or %Gv,%Ev", "or al,%Ib", "or %eax,%Iv",
    "push cs", "%2 ",
    // 10-1F
    "adc %Eb,%Gb", "adc %Ev,%Gv", "adc %Gb,%Eb", "adc %Gv,%Ev", "adc al,%Ib", "adc %eax,%Iv",
    "push ss", "pop ss",
    "sbb %Eb,%Gb", "sbb %Ev,%Gv", "sbb %Gb,%Eb", "sbb %Gv,%Ev", "sbb al,%Ib", "sbb %eax,%Iv",
    "push ds", "pop ds",
    // 20-2F
    "and %Eb,%Gb", "and %Ev,%Gv", "and %Gb,%Eb", "and %Gv,%Ev", "and al,%Ib", "and %eax,%Iv",
    "%pe", "daa",
    "sub %Eb,%Gb", "sub %Ev,%Gv", "sub %Gb,%Eb", "sub %Gv,%Ev", "sub al,%Ib", "sub %eax,%Iv",
    "%pc", "das",
    // 30-3F
    "xor %Eb,%Gb", "xor %Ev,%Gv", "xor %Gb,%Eb", "xor %Gv,%Ev", "xor al,%Ib", "xor %eax,%Iv",
    "%ps", "aaa",
    "cmp %Eb,%Gb", "cmp %Ev,%Gv", "cmp %Gb,%Eb", "cmp %Gv,%Ev", "cmp al,%Ib", "cmp %eax,%Iv",
    "%pd", "aas",
    // 40-4F
    "inc %eax", "inc %ecx", "inc %edx", "inc %ebx", "inc %esp", "inc %ebp", "inc %esi", "inc %edi",
    "dec %eax", "dec %ecx", "dec %edx", "dec %ebx", "dec %esp", "dec %ebp", "dec %esi", "dec %edi",
    // 50-5F
    "push %eax", "push %ecx", "push %edx", "push %ebx", "push %esp", "push %ebp", "push %esi",
    "push %edi",
    "pop %eax", "pop %ecx", "pop %edx", "pop %ebx", "pop %esp", "pop %ebp", "pop %esi", "pop %edi",
    // 60-6F. arpl names its source, the reg field, with %G: %R is kept for the general register of
    // the r/m field in the control register moves. The processor sign-extends the byte immediate
    // of 6Bh as that of 6Ah and 83h, so it is shown sign-extended as theirs is.
    "pusha%d ", "popa%d ", "bound %Gv,%Ma", "arpl %Ew,%Gw", "%pf", "%pg", "%so", "%sa",
    "push %Iv", "imul %Gv,%Ev,%Iv", "push %Ix", "imul %Gv,%Ev,%Ix", "insb", "ins%ew", "outsb",
    "outs%ew",
    // 70-7F
    "jo %Jb", "jno %Jb", "jc %Jb", "jnc %Jb", "je %Jb", "jne %Jb", "jbe %Jb", "ja %Jb",
    "js %Jb", "jns %Jb", "jpe %Jb", "jpo %Jb", "jl %Jb", "jge %Jb", "jle %Jb", "jg %Jb",
    // 80-8F. The processor reads 82h as 80h (a byte operand and a byte immediate), so it shares
    // 80h's template rather than 83h's.
    "%g0 %Eb,%Ib", "%g0 %Ev,%Iv", "%g0 %Eb,%Ib", "%g0 %Ev,%Ix", "test %Eb,%Gb", "test %Ev,%Gv",
    "xchg %Eb,%Gb", "xchg %Ev,%Gv",
    "mov %Eb,%Gb", "mov %Ev,%Gv", "mov %Gb,%Eb", "mov %Gv,%Ev", "mov %Ew,%Sw", "lea %Gv,%M ",
    "mov %Sw,%Ew", "%g9 %Ev",
    // 90-9F
    "nop", "xchg %ecx,%eax", "xchg %edx,%eax", "xchg %ebx,%eax", "xchg %esp,%eax",
    "xchg %ebp,%eax", "xchg %esi,%eax", "xchg %edi,%eax",
    "cbw", "cwd", "call %Ap", "fwait", "pushf%d ", "popf%d ", "sahf", "lahf",
    // A0-AF
    "mov al,%Oc", "mov %eax,%Ov", "mov %Oc,al", "mov %Ov,%eax", "%P movsb", "%P movs%w ",
    "%P cmpsb", "%P cmps%w ",
    "test al,%Ib", "test %eax,%Iv", "%P stosb", "%P stos%w ", "%P lodsb", "%P lods%w ",
    "%P scasb", "%P scas%w ",
    // B0-BF
    "mov al,%Ib", "mov cl,%Ib", "mov dl,%Ib", "mov bl,%Ib", "mov ah,%Ib", "mov ch,%Ib",
    "mov dh,%Ib", "mov bh,%Ib",
    "mov %eax,%Iv", "mov %ecx,%Iv", "mov %edx,%Iv", "mov %ebx,%Iv", "mov %esp,%Iv",
    "mov %ebp,%Iv", "mov %esi,%Iv", "mov %edi,%Iv",
    // C0-CF
    "%g1 %Eb,%Ib", "%g1 %Ev,%Ib", "ret %Iw", "ret", "les %Gv,%Mp", "lds %Gv,%Mp", "%g8 %Eb,%Ib",
    "%g8 %Ev,%Iv",
    "enter %Iw,%Ib", "leave", "retf %Iw", "retf", "int 03", "int %Ib", "into", "iret",
    // D0-DF
    "%g1 %Eb,1", "%g1 %Ev,1", "%g1 %Eb,cl", "%g1 %Ev,cl", "aam ; %Ib", "aad ; %Ib", "setalc",
    "xlat",
    "%f0", "%f1", "%f2", "%f3", "%f4", "%f5", "%f6", "%f7",
    // E0-EF
    "loopne %Jb", "loope %Jb", "loop %Jb", "j%j cxz %Jb", "in al,%Ib", "in %eax,%Ib",
    "out %Ib,al", "out %Ib,%eax",
    "call %Jv", "jmp %Jv", "jmp %Ap", "jmp %Ks%Jb", "in al,dx", "in %eax,dx", "out dx,al",
    "out dx,%eax",
    // F0-FF
    "lock %p ", absent, "repne %p ", "repe %p ", "hlt", "cmc", "%g2", "%g2",
    "clc", "stc", "cli", "sti", "cld", "std", "%g3", "%g4",
};

static_assert(valid_table(opcode_table));

}  // namespace disasm
