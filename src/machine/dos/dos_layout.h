#pragma once
// Where DOS keeps its things in guest memory. Programs find these through DOS calls (34h, 52h-like
// walks of the arena, PSP fields), so the places are fixed for as long as the machine runs.
#include <cstdint>

namespace machine::dos::layout {

// DOS's own data: just above the BIOS data area and the DOS communication area at 0050h.
inline constexpr std::uint16_t data_segment = 0x0060;
// The critical-error flag sits right below the InDOS flag, where resident programs that watch both
// expect it (they read the byte before the InDOS flag's address).
inline constexpr std::uint16_t critical_error_offset = 0x0000;
inline constexpr std::uint16_t indos_flag_offset = 0x0001;
// Country information handed out by 38h (34 bytes).
inline constexpr std::uint16_t country_info_offset = 0x0010;

// The memory arena: its first control block follows DOS's data; it ends below video memory.
inline constexpr std::uint16_t first_mcb_segment = 0x0070;
inline constexpr std::uint16_t memory_end_segment = 0xA000;  // one past the last paragraph (9FFFh)

}  // namespace machine::dos::layout
