#pragma once
// How the front end shows a program's registers: the status line while the pop-up is open, and
// the text file beside each snapshot.
#include <string>

#include "machine/registers.h"

namespace frontend {

// "CS:IP 0B2C:0123  SS:SP 0B2C:FFF8  DS 0B2C  ES 0B2C": where the program stands, its stack and
// its data segments, in the form the batch commands take addresses.
std::string where_text(const machine::Registers& regs);

// "AX 0800  BX 1234  CX 5678  DX 9ABC  SI DEF0  DI 1357  BP 2468  FLAGS 0602".
std::string general_registers_text(const machine::Registers& regs);

}  // namespace frontend
