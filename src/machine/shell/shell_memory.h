#pragma once
// The command prompt's own block of guest memory: its PSP, and the buffers its DOS calls pass,
// since a DOS call reads and writes guest memory only. Its stack is at the top of the block: the
// guest calls of the prompt and the interrupts that come while DOS waits for a key run there.
#include <cstdint>

namespace machine::shell::memory {

inline constexpr std::uint16_t block_paragraphs = 0x180;      // 6 KiB, PSP included
inline constexpr std::uint16_t environment_paragraphs = 0x20;  // 512 bytes for SET to grow into

inline constexpr std::uint16_t line_buffer = 0x0100;   // 0Ah: capacity, length, 128 bytes
inline constexpr std::uint16_t name_a = 0x0200;        // ASCIZ names, 128 bytes each
inline constexpr std::uint16_t name_b = 0x0280;
inline constexpr std::uint16_t find_dta = 0x0300;      // 4Eh/4Fh results, 128 bytes
inline constexpr std::uint16_t exec_block = 0x0380;    // 4Bh parameter block, 14 bytes
inline constexpr std::uint16_t exec_tail = 0x0390;     // length, text, CR: 128 bytes
inline constexpr std::uint16_t exec_fcb1 = 0x0410;     // 37 bytes each
inline constexpr std::uint16_t exec_fcb2 = 0x0440;
inline constexpr std::uint16_t io_buffer = 0x0480;     // file copies and output
inline constexpr std::uint16_t io_buffer_bytes = 0x0800;
inline constexpr std::uint16_t stack_top = 0x1800;     // the end of the block

// A COMMAND.COM keeps the same layout in a segment of its own, this far past its PSP, the PSP
// and its code below it (guest/command.asm agrees).
inline constexpr std::uint16_t interpreter_buffers = 0x20;

static_assert(io_buffer + io_buffer_bytes < stack_top - 0x600, "the stack keeps room of its own");
static_assert(stack_top == block_paragraphs * 16, "the stack starts at the top of the block");

}  // namespace machine::shell::memory
