#pragma once
// The fields of the BIOS data area (segment 0040h) and the colour text page that the front end
// reads to show the machine and to pace scripted keys. The BIOS owns and writes them.
#include <cstdint>

#include "machine/memory.h"

namespace frontend::bios_data {

inline constexpr std::uint16_t segment = 0x0040;
inline constexpr std::uint16_t keyboard_head = 0x001A;  // word: offset of the oldest key
inline constexpr std::uint16_t keyboard_tail = 0x001C;  // word: offset where the next key goes
inline constexpr std::uint16_t page_start = 0x004E;     // word: byte offset of the shown page in B800
inline constexpr std::uint16_t cursor_positions = 0x0050;  // 8 words, one a page: column, row
inline constexpr std::uint16_t cursor_shape = 0x0060;   // word: end scan line, start scan line
inline constexpr std::uint16_t active_page = 0x0062;    // byte

// A start scan line with this bit set switches the cursor off.
inline constexpr std::uint8_t cursor_off_bit = 0x20;

inline constexpr std::uint16_t text_segment = 0xB800;
inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;

// The BIOS keeps a key in its buffer until int 16h takes it; head == tail means none waits.
inline bool keyboard_buffer_empty(const machine::Memory& memory) {
  return memory.read16(segment, keyboard_head) == memory.read16(segment, keyboard_tail);
}

}  // namespace frontend::bios_data
