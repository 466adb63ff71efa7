// int 08h body and int 1Ah: the tick count since midnight, kept in the BIOS data area where
// programs read it directly.
#include "machine/bios/bios_data_area.h"
#include "machine/bios/services.h"

namespace machine::bios {

namespace {

std::uint32_t read_ticks(const platform::Memory& memory) {
  return memory.read16(bda::segment, bda::tick_count) |
         std::uint32_t{memory.read16(bda::segment, bda::tick_count + 2)} << 16;
}

void write_ticks(platform::Memory& memory, std::uint32_t ticks) {
  memory.write16(bda::segment, bda::tick_count, static_cast<std::uint16_t>(ticks));
  memory.write16(bda::segment, bda::tick_count + 2, static_cast<std::uint16_t>(ticks >> 16));
}

TrapResult read_clock(platform::Memory& memory, Registers& regs) {
  const std::uint32_t ticks = read_ticks(memory);
  regs.set_cx(static_cast<std::uint16_t>(ticks >> 16));
  regs.set_dx(static_cast<std::uint16_t>(ticks));
  // The flag is reported once: DOS reads it to advance the date.
  regs.set_al(memory.read8(bda::segment, bda::midnight_flag));
  memory.write8(bda::segment, bda::midnight_flag, 0);
  return TrapResult::done;
}

TrapResult set_clock(platform::Memory& memory, Registers& regs) {
  write_ticks(memory, std::uint32_t{regs.cx()} << 16 | regs.dx());
  memory.write8(bda::segment, bda::midnight_flag, 0);
  return TrapResult::done;
}

constexpr FunctionTable time_of_day_functions = [] {
  FunctionTable table{};
  table[0x00] = read_clock;
  table[0x01] = set_clock;
  return table;
}();

}  // namespace

TrapResult timer_irq_service(platform::Memory& memory, Registers&) {
  std::uint32_t ticks = read_ticks(memory) + 1;
  if (ticks >= bda::ticks_per_day) {
    ticks = 0;
    memory.write8(bda::segment, bda::midnight_flag, 1);
  }
  write_ticks(memory, ticks);
  return TrapResult::done;
}

TrapResult time_of_day_service(platform::Memory& memory, Registers& regs) {
  return call_function(time_of_day_functions, memory, regs);
}

}  // namespace machine::bios
