#pragma once
// Scan codes of set 1, as port 60h delivers them: a make code when a key goes down, the same code
// with bit 7 set when it comes up. Only the codes the keyboard interrupt treats specially are named;
// the rest are found in the key table.
#include <cstdint>

namespace machine::bios::scan {

inline constexpr std::uint8_t break_bit = 0x80;
inline constexpr std::uint8_t extended_prefix = 0xE0;  // the next code is a key of the grey blocks
inline constexpr std::uint8_t pause_prefix = 0xE1;     // Pause: E1 1D 45 E1 9D C5

inline constexpr std::uint8_t ctrl = 0x1D;         // left Ctrl; right Ctrl after E0
inline constexpr std::uint8_t left_shift = 0x2A;   // after E0: a fake shift the keyboard sends
inline constexpr std::uint8_t right_shift = 0x36;  // after E0: a fake shift as well
inline constexpr std::uint8_t alt = 0x38;          // left Alt; right Alt after E0
inline constexpr std::uint8_t caps_lock = 0x3A;
inline constexpr std::uint8_t num_lock = 0x45;     // also the last make code of Pause
inline constexpr std::uint8_t scroll_lock = 0x46;
inline constexpr std::uint8_t insert = 0x52;       // keypad 0 / Ins; the grey Ins after E0

}  // namespace machine::bios::scan
