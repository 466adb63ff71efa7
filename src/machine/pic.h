#pragma once
// The 8259 interrupt controller, as far as a PC's BIOS and DOS programs use it: IRQ0-7 raised by
// the timer and the keyboard, the mask at port 21h, the non-specific EOI at port 20h, and the
// reads of the request or in-service register there that OCW3 selects (resident programs look at
// the latter to tell whether they interrupted a hardware interrupt's handler). A line in service
// blocks itself and lower priorities until its EOI.
#include <cstdint>
#include <optional>

namespace machine {

inline constexpr std::uint8_t irq_timer = 0;
inline constexpr std::uint8_t irq_keyboard = 1;
inline constexpr std::uint8_t pic_vector_base = 0x08;  // IRQ0 -> int 08h
inline constexpr std::uint16_t pic_command_port = 0x20;
inline constexpr std::uint16_t pic_mask_port = 0x21;
inline constexpr std::uint8_t pic_eoi = 0x20;

class Pic {
 public:
  void raise(std::uint8_t irq) { requested_ |= static_cast<std::uint8_t>(1u << irq); }
  // The IRQ to deliver now, if any (highest priority requested, unmasked, above those in service).
  std::optional<std::uint8_t> pending() const;
  // The CPU took the interrupt: it moves from requested to in service.
  void acknowledge(std::uint8_t irq);
  void end_of_interrupt();  // clears the highest-priority line in service
  bool in_service(std::uint8_t irq) const { return (in_service_ >> irq) & 1u; }
  bool requested(std::uint8_t irq) const { return (requested_ >> irq) & 1u; }
  std::uint8_t mask() const { return mask_; }
  void set_mask(std::uint8_t mask) { mask_ = mask; }
  // Port 20h: a command written, and what a read gives.
  void command(std::uint8_t value);
  std::uint8_t read_command() const { return read_in_service_ ? in_service_ : requested_; }

 private:
  std::uint8_t requested_ = 0;
  std::uint8_t in_service_ = 0;
  std::uint8_t mask_ = 0;
  bool read_in_service_ = false;  // reads give the request register until OCW3 asks otherwise
};

}  // namespace machine
