#include "frontend/screen_text.h"

#include "frontend/bios_data.h"
#include "frontend/cp437.h"

namespace frontend {
namespace {

// Linear address of the shown page: a program that switched pages with int 10h 05h is shown on
// the page it chose, as on the PC.
std::uint32_t page_base(const machine::Memory& memory) {
  const std::uint16_t start = memory.read16(bios_data::segment, bios_data::page_start);
  return machine::FarAddress{bios_data::text_segment, start}.linear();
}

}  // namespace

TextCell text_cell(const machine::Memory& memory, int column, int row) {
  const auto index = static_cast<std::uint32_t>(row * bios_data::text_columns + column);
  const std::uint32_t at = page_base(memory) + 2 * index;
  return {memory.read8(at), memory.read8(at + 1)};
}

TextCursor text_cursor(const machine::Memory& memory) {
  const std::uint8_t page = memory.read8(bios_data::segment, bios_data::active_page) & 7u;
  const auto at = static_cast<std::uint16_t>(bios_data::cursor_positions + 2 * page);
  const std::uint16_t shape = memory.read16(bios_data::segment, bios_data::cursor_shape);
  const auto start_line = static_cast<std::uint8_t>(shape >> 8);
  return {memory.read8(bios_data::segment, at),
          memory.read8(bios_data::segment, static_cast<std::uint16_t>(at + 1)),
          (start_line & bios_data::cursor_off_bit) == 0};
}

std::string screen_dump(const machine::Memory& memory) {
  std::string out;
  out.reserve(bios_data::text_rows * (bios_data::text_columns + 1));
  for (int row = 0; row < bios_data::text_rows; ++row) {
    std::string line;
    std::size_t kept = 0;  // length of the line up to its last non-blank glyph
    for (int column = 0; column < bios_data::text_columns; ++column) {
      const char32_t glyph = cp437_to_unicode(text_cell(memory, column, row).character);
      append_utf8(line, glyph);
      if (glyph != U' ') kept = line.size();
    }
    line.resize(kept);
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace frontend
