#pragma once
// A service stub returns with IRET, which reloads the FLAGS the caller's INT pushed. A service that
// answers through a flag (ZF for "no key", CF for "not supported") therefore changes the stacked
// copy, found at SS:SP+4 when the service runs (above the pushed IP and CS).
#include <cstdint>

#include "machine/registers.h"
#include "platform/memory.h"

namespace machine::bios {

inline void set_stacked_flag(platform::Memory& memory, const Registers& regs, std::uint16_t mask, bool on) {
  const auto at = static_cast<std::uint16_t>(regs.sp() + 4);
  const std::uint16_t flags = memory.read16(regs.ss, at);
  memory.write16(regs.ss, at, static_cast<std::uint16_t>(on ? (flags | mask) : (flags & ~mask)));
}

}  // namespace machine::bios
