#include "memtools/dump_lines.h"

#include <algorithm>
#include <array>
#include <string>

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

namespace {

constexpr char hex_digits[] = "0123456789ABCDEF";

// "%02X" and the cell's separator: "-" after the eighth byte, a blank after every other.
void append_cell(std::string& out, std::uint8_t byte, std::size_t index) {
  out += hex_digits[byte >> 4];
  out += hex_digits[byte & 0xF];
  out += index == 7 ? '-' : ' ';
}

}  // namespace

void print_dump_lines(console::Console& console, const platform::Memory& memory,
                      platform::FarAddress start, std::uint32_t length, const PageEnd& page_end,
                      std::optional<std::uint16_t> hit_length) {
  int lines_on_page = 0;
  std::string text;
  // Counted in full width, so a length above FFF0h ends with the line at position FFF0h instead
  // of wrapping round to position 0.
  for (std::uint32_t position = 0; position < length; position += dump_bytes_per_line) {
    const auto line_offset = static_cast<std::uint16_t>(start.offset + position);
    std::array<std::uint8_t, dump_bytes_per_line> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = memory.read8(start.segment, static_cast<std::uint16_t>(line_offset + i));
    const auto shown = static_cast<std::size_t>(
        std::min<std::uint32_t>(dump_bytes_per_line, length - position));

    // The lines of a hit, and the one after a hit that ends with a line, set the colour before
    // each cell and each character; every other line goes out in the colour the last one left,
    // a part at a time. The address of a hit's later line is white, as the first one's is.
    const bool colour_cells = hit_length.has_value() && position <= *hit_length;
    if (colour_cells && position != 0) console.console_set_attribute(console::attribute::output);
    console.console_printf("%04X:%04X ", start.segment, line_offset);
    auto colour = [&](std::size_t i) {
      console.console_set_attribute(position + i < *hit_length ? console::attribute::corner
                                                               : console::attribute::output);
    };
    text.clear();
    for (std::size_t i = 0; i < shown; ++i) {
      append_cell(text, bytes[i], i);
      if (colour_cells) {
        colour(i);
        console.console_write(text);
        text.clear();
      }
    }
    console.console_write(text);
    // A short last line leaves its missing cells untouched, so the characters stay in their
    // column.
    if (shown < bytes.size())
      console.console_goto(dump_character_column, console.console_cursor_y());
    text.clear();
    for (std::size_t i = 0; i < shown; ++i) {
      text += static_cast<char>(dump_glyph(bytes[i]));
      if (colour_cells) {
        colour(i);
        console.console_write(text);
        text.clear();
      }
    }
    // A line feed keeps the column.
    text += '\n';
    console.console_write(text);
    console.console_goto(1, console.console_cursor_y());

    if (++lines_on_page == lines_per_page) {
      lines_on_page = 0;
      if (page_end && !page_end()) return;
    }
  }
}

}  // namespace memtools
