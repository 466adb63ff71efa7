#pragma once
// The entry points of the hardware interrupts, as x86 in the ROM: the port work and the calls a
// program may hook (int 15h 4Fh, int 1Ch) are real guest code; the bookkeeping traps into C++.
#include <array>
#include <cstdint>

#include "machine/keyboard_controller.h"
#include "machine/pic.h"
#include "machine/rom_traps.h"

namespace machine::bios {

namespace x86 {
inline constexpr std::uint8_t push_ax = 0x50;
inline constexpr std::uint8_t pop_ax = 0x58;
inline constexpr std::uint8_t mov_al_imm = 0xB0;
inline constexpr std::uint8_t mov_ah_imm = 0xB4;
inline constexpr std::uint8_t in_al_imm = 0xE4;
inline constexpr std::uint8_t out_imm_al = 0xE6;
inline constexpr std::uint8_t int_imm = 0xCD;
inline constexpr std::uint8_t jnc_short = 0x73;
inline constexpr std::uint8_t stc = 0xF9;
inline constexpr std::uint8_t cli = 0xFA;
inline constexpr std::uint8_t iret = 0xCF;
}  // namespace x86

inline constexpr std::uint8_t keyboard_intercept_function = 0x4F;  // int 15h AH=4Fh
inline constexpr std::uint8_t system_interrupt = 0x15;
inline constexpr std::uint8_t user_tick_interrupt = 0x1C;

constexpr std::uint8_t service_byte(TrapId id) { return static_cast<std::uint8_t>(id); }
constexpr std::uint8_t low_byte(std::uint16_t port) { return static_cast<std::uint8_t>(port); }

// int 08h: count the tick, give programs their int 1Ch, then acknowledge the timer.
inline constexpr std::array<std::uint8_t, 12> timer_irq_entry{
    x86::int_imm, trap_interrupt, service_byte(TrapId::timer_irq),  // tick count, midnight
    x86::int_imm, user_tick_interrupt,                                  // int 1Ch
    x86::push_ax,
    x86::mov_al_imm, pic_eoi,
    x86::out_imm_al, low_byte(pic_command_port),
    x86::pop_ax,
    x86::iret,
};

// int 09h: read the scan code, offer it to int 15h 4Fh (which may change it, or clear CF to have
// it ignored), act on it, then acknowledge the keyboard. AX is the only register touched.
inline constexpr std::array<std::uint8_t, 20> keyboard_irq_entry{
    x86::push_ax,
    x86::in_al_imm, low_byte(keyboard_data_port),            // the scan code
    x86::mov_ah_imm, keyboard_intercept_function,
    x86::stc,
    x86::int_imm, system_interrupt,
    x86::jnc_short, 3,                                       // CF clear: a hook took the key
    x86::int_imm, trap_interrupt, service_byte(TrapId::keyboard_irq),
    x86::cli,                                                // a hook may have enabled interrupts
    x86::mov_al_imm, pic_eoi,
    x86::out_imm_al, low_byte(pic_command_port),
    x86::pop_ax,
    x86::iret,
};

}  // namespace machine::bios
