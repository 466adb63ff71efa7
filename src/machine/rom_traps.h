#pragma once
// Numbers of the host traps behind the ROM stubs at F000 (`int FEh; db id; iret`): the BIOS and
// DOS services written in C++, the tool's entries, the end of a guest call. One number a trap;
// the guest reaches them only through the vectors or the tool's own image.
#include <cstdint>

namespace machine {

inline constexpr std::uint8_t trap_interrupt = 0xFE;  // the trap instruction is `int FEh; db id`
inline constexpr std::uint16_t rom_segment = 0xF000;

enum class TrapId : std::uint8_t {
  // BIOS
  video = 0x10,          // int 10h
  equipment = 0x11,      // int 11h
  memory_size = 0x12,    // int 12h
  system = 0x15,         // int 15h
  keyboard = 0x16,       // int 16h
  time_of_day = 0x1A,    // int 1Ah
  timer_irq = 0x08,      // int 08h body (tick count, then int 1Ch from the stub)
  keyboard_irq = 0x09,   // int 09h body, AL = scan code already read from port 60h
  unhandled = 0x0F,      // a vector nobody serves: iret
  // DOS
  dos_terminate = 0x20,  // int 20h
  dos = 0x21,            // int 21h
  dos_stay_resident = 0x27,
  dos_idle = 0x28,
  dos_break_return = 0x23,  // behind the int 23h that a Ctrl+C in a console read made
  // COMMAND.COM hands its command tail to the shell
  command_interpreter = 0x30,
  // the tool
  tool_start = 0x40,     // MEMSNAT's start-up code: the installer form
  tool_popup = 0x41,     // a handler of MEMSNAT decided to open the pop-up
  // the end of a guest call made by host code
  guest_return = 0xFF,
};

}  // namespace machine
