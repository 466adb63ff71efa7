/*
 * Carries a set of x86 registers by value between host code and the guest. The full 32-bit
 * registers are stored, and the 16-bit and 8-bit names are views computed from them, so the two
 * cannot disagree. Writing through a narrow name leaves the other bits of its register alone.
 */
#pragma once
// The guest CPU's registers as host code sees them in a service trap or a guest call.
#include <cstdint>

namespace machine {

namespace flag {
// Masks rather than bit numbers, to be combined with & and |: interrupt is 200h, so the value
// 0202h means interrupts on plus the fixed bit 1.
inline constexpr std::uint32_t carry = 1u << 0;
inline constexpr std::uint32_t zero = 1u << 6;
inline constexpr std::uint32_t trap = 1u << 8;
inline constexpr std::uint32_t interrupt = 1u << 9;
inline constexpr std::uint32_t direction = 1u << 10;
}  // namespace flag

// A plain copy: changing it does nothing to the CPU until the registers are handed back to the
// machine.
struct Registers {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
  std::uint32_t eip = 0;
  std::uint32_t eflags = 0x0002;  // bit 1 always reads as set
  std::uint16_t cs = 0, ds = 0, es = 0, ss = 0, fs = 0, gs = 0;

  static constexpr std::uint16_t low(std::uint32_t r) { return static_cast<std::uint16_t>(r); }
  // Keeps the upper half, which 386 code may be using: 12345678h with ABCDh becomes 1234ABCDh.
  static constexpr void set_low(std::uint32_t& r, std::uint16_t v) { r = (r & 0xFFFF0000u) | v; }

  std::uint16_t ax() const { return low(eax); }
  std::uint16_t bx() const { return low(ebx); }
  std::uint16_t cx() const { return low(ecx); }
  std::uint16_t dx() const { return low(edx); }
  std::uint16_t si() const { return low(esi); }
  std::uint16_t di() const { return low(edi); }
  std::uint16_t bp() const { return low(ebp); }
  std::uint16_t sp() const { return low(esp); }
  std::uint16_t ip() const { return low(eip); }
  std::uint16_t flags() const { return low(eflags); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(eax); }
  // The cast drops everything above the byte shifted down: 12345678h gives 56h.
  std::uint8_t ah() const { return static_cast<std::uint8_t>(eax >> 8); }
  std::uint8_t bl() const { return static_cast<std::uint8_t>(ebx); }
  std::uint8_t bh() const { return static_cast<std::uint8_t>(ebx >> 8); }
  std::uint8_t cl() const { return static_cast<std::uint8_t>(ecx); }
  std::uint8_t ch() const { return static_cast<std::uint8_t>(ecx >> 8); }
  std::uint8_t dl() const { return static_cast<std::uint8_t>(edx); }
  std::uint8_t dh() const { return static_cast<std::uint8_t>(edx >> 8); }

  void set_ax(std::uint16_t v) { set_low(eax, v); }
  void set_bx(std::uint16_t v) { set_low(ebx, v); }
  void set_cx(std::uint16_t v) { set_low(ecx, v); }
  void set_dx(std::uint16_t v) { set_low(edx, v); }
  void set_si(std::uint16_t v) { set_low(esi, v); }
  void set_di(std::uint16_t v) { set_low(edi, v); }
  void set_bp(std::uint16_t v) { set_low(ebp, v); }
  void set_sp(std::uint16_t v) { set_low(esp, v); }
  void set_ip(std::uint16_t v) { set_low(eip, v); }
  void set_al(std::uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
  // Clears bits 8 to 15 only, so AL and the upper half survive: 12345678h with 9Ah becomes
  // 12349A78h.
  void set_ah(std::uint8_t v) { eax = (eax & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }
  void set_bl(std::uint8_t v) { ebx = (ebx & 0xFFFFFF00u) | v; }
  void set_bh(std::uint8_t v) { ebx = (ebx & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }
  void set_cl(std::uint8_t v) { ecx = (ecx & 0xFFFFFF00u) | v; }
  void set_ch(std::uint8_t v) { ecx = (ecx & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }
  void set_dl(std::uint8_t v) { edx = (edx & 0xFFFFFF00u) | v; }
  void set_dh(std::uint8_t v) { edx = (edx & 0xFFFF00FFu) | (std::uint32_t{v} << 8); }

  bool carry() const { return (eflags & flag::carry) != 0; }
  // Touches this one bit, so the other flags, IF among them, pass through a service unchanged.
  void set_carry(bool on) { eflags = on ? (eflags | flag::carry) : (eflags & ~flag::carry); }
  bool zero() const { return (eflags & flag::zero) != 0; }
  void set_zero(bool on) { eflags = on ? (eflags | flag::zero) : (eflags & ~flag::zero); }
};

}  // namespace machine
