#pragma once
// The BIOS services as host code: each works on the guest's memory and the registers at its trap,
// and install_bios puts them behind the ROM stubs and vectors. They hold no state of their own;
// everything lives in the BIOS data area and video memory, where programs may look and change it.
#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "machine/video_card.h"

namespace machine::bios {

TrapResult video_service(platform::Memory& memory, VideoCard& card, Registers& regs);  // int 10h
TrapResult equipment_service(platform::Memory& memory, Registers& regs);      // int 11h
TrapResult memory_size_service(platform::Memory& memory, Registers& regs);    // int 12h
TrapResult system_service(platform::Memory& memory, Registers& regs);         // int 15h
TrapResult keyboard_service(platform::Memory& memory, Registers& regs);       // int 16h
TrapResult time_of_day_service(platform::Memory& memory, Registers& regs);    // int 1Ah
// The bodies of the hardware interrupts; their entry code in the ROM does the port work.
TrapResult timer_irq_service(platform::Memory& memory, Registers& regs);      // int 08h: the tick
TrapResult keyboard_irq_service(platform::Memory& memory, Registers& regs);   // int 09h: AL = scan code

// One function of a service, chosen by AH.
using BiosFunction = TrapResult (*)(platform::Memory& memory, Registers& regs);
using FunctionTable = std::array<BiosFunction, 256>;

// Runs the function AH names; a function the table lacks leaves every register as it was.
inline TrapResult call_function(const FunctionTable& table, platform::Memory& memory, Registers& regs) {
  const BiosFunction function = table[regs.ah()];
  return function ? function(memory, regs) : TrapResult::done;
}

}  // namespace machine::bios
