#include "memtools/dump_lines.h"

#include <algorithm>
#include <array>

#include "console/attributes.h"

namespace memtools {

std::uint8_t dump_glyph(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0xFF:
      return '.';
    default:
      return byte;
  }
}

void print_dump_lines(console::Console& console, const machine::Memory& memory,
                      machine::FarAddress start, std::uint32_t length, const PageEnd& page_end,
                      std::optional<std::uint16_t> hit_length) {
  int lines_on_page = 0;
  // Counted in full width, so a length above FFF0h ends with the line at position FFF0h instead
  // of wrapping round to position 0.
  for (std::uint32_t position = 0; position < length; position += dump_bytes_per_line) {
    const auto line_offset = static_cast<std::uint16_t>(start.offset + position);
    std::array<std::uint8_t, dump_bytes_per_line> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = memory.read8(start.segment, static_cast<std::uint16_t>(line_offset + i));
    const auto shown = static_cast<std::size_t>(
        std::min<std::uint32_t>(dump_bytes_per_line, length - position));

    const bool colour_cells = position == 0 && hit_length.has_value();
    auto colour = [&](std::size_t i) {
      if (colour_cells)
        console.console_set_attribute(i < *hit_length ? console::attribute::corner
                                                      : console::attribute::output);
    };

    console.console_printf("%04X:%04X ", start.segment, line_offset);
    for (std::size_t i = 0; i < shown; ++i) {
      colour(i);
      console.console_printf("%02X%c", bytes[i], i == 7 ? '-' : ' ');
    }
    // A short last line leaves its missing cells untouched, so the characters stay in their
    // column.
    if (shown < bytes.size())
      console.console_goto(dump_character_column, console.console_cursor_y());
    for (std::size_t i = 0; i < shown; ++i) {
      colour(i);
      console.console_printf("%c", dump_glyph(bytes[i]));
    }
    // A line feed keeps the column.
    console.console_printf("\n");
    console.console_goto(1, console.console_cursor_y());

    if (++lines_on_page == lines_per_page) {
      lines_on_page = 0;
      if (page_end && !page_end()) return;
    }
  }
}

}  // namespace memtools
