/*
 * Formats registers as single lines of four-digit upper-case hex values with no newline at the
 * end, so callers add their own.
 */
#include "frontend/register_text.h"

#include <cstdio>

namespace frontend {

std::string where_text(const machine::Registers& regs) {
  char text[64];
  // At four digits a value the line takes 50 of the 64 characters.
  std::snprintf(text, sizeof text, "CS:IP %04X:%04X  SS:SP %04X:%04X  DS %04X  ES %04X", regs.cs,
                regs.ip(), regs.ss, regs.sp(), regs.ds, regs.es);
  return text;
}

std::string general_registers_text(const machine::Registers& regs) {
  char text[96];
  std::snprintf(text, sizeof text,
                "AX %04X  BX %04X  CX %04X  DX %04X  SI %04X  DI %04X  BP %04X  FLAGS %04X",
                regs.ax(), regs.bx(), regs.cx(), regs.dx(), regs.si(), regs.di(), regs.bp(),
                regs.flags());
  return text;
}

}  // namespace frontend
