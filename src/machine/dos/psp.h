#pragma once
// The program segment prefix: the 256 bytes in front of every program. DOS and the program share
// it, so its fields sit at the offsets programs read them from.
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace machine::dos::psp {

inline constexpr std::uint16_t paragraphs = 0x10;
inline constexpr std::uint16_t bytes = 0x100;

inline constexpr std::uint16_t int20 = 0x00;              // `int 20h`: a RET to offset 0 ends a .COM
inline constexpr std::uint16_t memory_top = 0x02;         // word: first segment past the block
inline constexpr std::uint16_t cpm_call = 0x05;           // far call into DOS for CP/M-style programs
inline constexpr std::uint16_t terminate_vector = 0x0A;   // dword: int 22h at start, restored at exit
inline constexpr std::uint16_t break_vector = 0x0E;       // dword: int 23h
inline constexpr std::uint16_t error_vector = 0x12;       // dword: int 24h
inline constexpr std::uint16_t parent = 0x16;             // word: the parent's PSP
inline constexpr std::uint16_t handle_table = 0x18;       // 20 bytes: the process's file handles
inline constexpr std::uint16_t environment = 0x2C;        // word: segment of the environment block
inline constexpr std::uint16_t saved_stack = 0x2E;        // dword: SS:SP at the process's last DOS call
inline constexpr std::uint16_t handle_count = 0x32;       // word: size of the handle table
inline constexpr std::uint16_t handle_pointer = 0x34;     // dword: where the handle table is
inline constexpr std::uint16_t previous = 0x38;           // dword: FFFFFFFFh
inline constexpr std::uint16_t dos_call = 0x50;           // `int 21h; retf`
inline constexpr std::uint16_t fcb1 = 0x5C;
inline constexpr std::uint16_t fcb2 = 0x6C;
inline constexpr std::uint16_t tail = 0x80;               // length byte, text, CR; also the first DTA

inline constexpr std::uint16_t handles = 20;
inline constexpr std::uint8_t closed_handle = 0xFF;
inline constexpr std::uint16_t tail_capacity = 126;       // text bytes, the CR not counted

struct Fields {
  std::uint16_t segment = 0;
  std::uint16_t parent = 0;
  std::uint16_t memory_top = 0;
  std::uint16_t environment = 0;
};

// Writes a fresh PSP: the vectors 22h-24h of now, an empty handle table (the file layer fills
// it), an empty command tail and blank FCBs.
void build(platform::Memory& memory, const Fields& fields, platform::FarAddress terminate, platform::FarAddress ctrl_break,
           platform::FarAddress critical_error);
void set_tail(platform::Memory& memory, std::uint16_t segment, std::string_view text);

inline platform::FarAddress read_far(const platform::Memory& memory, std::uint16_t segment, std::uint16_t offset) {
  return {memory.read16(segment, static_cast<std::uint16_t>(offset + 2)), memory.read16(segment, offset)};
}
inline void write_far(platform::Memory& memory, std::uint16_t segment, std::uint16_t offset, platform::FarAddress value) {
  memory.write16(segment, offset, value.offset);
  memory.write16(segment, static_cast<std::uint16_t>(offset + 2), value.segment);
}

}  // namespace machine::dos::psp
