#include "machine/pic.h"

namespace machine {

std::optional<std::uint8_t> Pic::pending() const {
  for (std::uint8_t irq = 0; irq < 8; ++irq) {
    if (in_service(irq)) return std::nullopt;  // a line in service blocks itself and below
    const bool wanted = requested(irq) && ((mask_ >> irq) & 1u) == 0;
    if (wanted) return irq;
  }
  return std::nullopt;
}

void Pic::acknowledge(std::uint8_t irq) {
  requested_ = static_cast<std::uint8_t>(requested_ & ~(1u << irq));
  in_service_ = static_cast<std::uint8_t>(in_service_ | (1u << irq));
}

void Pic::end_of_interrupt() {
  for (std::uint8_t irq = 0; irq < 8; ++irq) {
    if (in_service(irq)) {
      in_service_ = static_cast<std::uint8_t>(in_service_ & ~(1u << irq));
      return;
    }
  }
}

void Pic::command(std::uint8_t value) {
  constexpr std::uint8_t kind_bits = 0x18;  // 00: OCW2, 01: OCW3, 1x: ICW1 (not needed: ignored)
  constexpr std::uint8_t ocw3 = 0x08;
  constexpr std::uint8_t read_register = 0x02;  // OCW3: RR, with RIS choosing the register
  constexpr std::uint8_t in_service_register = 0x01;
  constexpr std::uint8_t eoi = 0x20;  // OCW2: non-specific or specific, taken as non-specific
  if ((value & kind_bits) == ocw3) {
    if ((value & read_register) != 0) read_in_service_ = (value & in_service_register) != 0;
    return;
  }
  if ((value & kind_bits) == 0 && (value & eoi) != 0) end_of_interrupt();
}

}  // namespace machine
