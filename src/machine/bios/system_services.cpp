// int 11h, 12h and 15h: what the machine has, and the system hooks.
#include "machine/bios/bios_data_area.h"
#include "machine/bios/services.h"
#include "machine/bios/stacked_flags.h"

namespace machine::bios {

namespace {

constexpr std::uint8_t not_supported = 0x86;  // AH of an int 15h function this BIOS lacks

// 4Fh: the keyboard interrupt offers each scan code here before it acts on it. This BIOS lets
// every code through (CF set, AL as it came); a program that hooks int 15h may change AL or clear
// CF to have the key ignored.
TrapResult keyboard_intercept(platform::Memory& memory, Registers& regs) {
  set_stacked_flag(memory, regs, flag::carry, true);
  return TrapResult::done;
}

constexpr FunctionTable system_functions = [] {
  FunctionTable table{};
  table[0x4F] = keyboard_intercept;
  return table;
}();

}  // namespace

TrapResult equipment_service(platform::Memory& memory, Registers& regs) {
  regs.set_ax(memory.read16(bda::segment, bda::equipment));
  return TrapResult::done;
}

TrapResult memory_size_service(platform::Memory& memory, Registers& regs) {
  regs.set_ax(memory.read16(bda::segment, bda::memory_kib));
  return TrapResult::done;
}

TrapResult system_service(platform::Memory& memory, Registers& regs) {
  if (system_functions[regs.ah()] == nullptr) {
    // Callers of int 15h test CF for "not supported" rather than look for registers unchanged.
    regs.set_ah(not_supported);
    set_stacked_flag(memory, regs, flag::carry, true);
    return TrapResult::done;
  }
  return call_function(system_functions, memory, regs);
}

}  // namespace machine::bios
