// int 21h functions of the memory arena: allocate, release, resize, and the allocation strategy.
#include "machine/dos/dos.h"

namespace machine::dos {

namespace {

Result allocate(Dos& dos, Registers& regs) {  // 48h
  const Allocation a = dos.arena().allocate(regs.bx(), dos.current_psp());
  if (a.error != DosError::none) {
    if (a.error == DosError::not_enough_memory) regs.set_bx(a.largest_paragraphs);
    return Result::fail(a.error);
  }
  regs.set_ax(a.segment);
  return Result::ok();
}

Result release(Dos& dos, Registers& regs) {  // 49h
  const DosError e = dos.arena().release(regs.es);
  return e == DosError::none ? Result::ok() : Result::fail(e);
}

Result resize(Dos& dos, Registers& regs) {  // 4Ah
  const Allocation a = dos.arena().resize(regs.es, regs.bx());
  if (a.error != DosError::none) {
    if (a.error == DosError::not_enough_memory) regs.set_bx(a.largest_paragraphs);
    return Result::fail(a.error);
  }
  return Result::ok();
}

Result allocation_strategy(Dos&, Registers& regs) {  // 58h
  // First fit is the only strategy; setting another is accepted and changes nothing.
  if (regs.al() == 0x00) {
    regs.set_ax(0);
    return Result::ok();
  }
  if (regs.al() == 0x01) return Result::ok();
  return Result::fail(DosError::invalid_function);
}

}  // namespace

void add_memory_functions(FunctionTable& table) {
  table[0x48] = allocate;
  table[0x49] = release;
  table[0x4A] = resize;
  table[0x58] = allocation_strategy;
}

}  // namespace machine::dos
