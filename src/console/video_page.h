#pragma once
// The colour text page as frames, the highlight bar, the console and the swap file address it:
// 80 x 25 cells of two bytes (character, then attribute) at B800:0000.
#include <cstdint>

#include "platform/memory.h"

namespace console {

inline constexpr std::uint16_t text_page_segment = 0xB800;
inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr std::uint16_t text_page_bytes = screen_columns * screen_rows * 2;  // 4000
inline constexpr platform::FarAddress text_page{text_page_segment, 0};

// Byte offset of a 0-based cell. Coordinates are not checked: a cell left of column 0 is the
// last one of the row above, and the offset stays inside the segment (16-bit wrap), as the
// video memory is addressed on the PC.
constexpr std::uint16_t cell_offset(int column, int row) {
  return static_cast<std::uint16_t>((row * screen_columns + column) * 2);
}

inline void put_character(platform::Memory& memory, int column, int row, std::uint8_t character) {
  memory.write8(text_page_segment, cell_offset(column, row), character);
}

inline void put_attribute(platform::Memory& memory, int column, int row, std::uint8_t attribute) {
  memory.write8(text_page_segment, static_cast<std::uint16_t>(cell_offset(column, row) + 1),
                attribute);
}

}  // namespace console
