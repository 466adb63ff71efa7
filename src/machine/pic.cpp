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

}  // namespace machine
