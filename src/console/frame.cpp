#include "console/frame.h"

#include <cstdint>
#include <utility>

#include "console/attributes.h"
#include "console/video_page.h"

namespace console {

namespace {
constexpr std::uint8_t blank_glyph = 0x20;
constexpr std::uint8_t horizontal_line = 0xC4;
constexpr std::uint8_t vertical_line = 0xB3;
constexpr std::uint8_t corner_square = 0xFE;
}  // namespace

void draw_frame(platform::Memory& memory, int left, int top, int right, int bottom,
                int corner_colour, int fill_colour, int background) {
  const auto fill = static_cast<std::uint8_t>(background * 16 + fill_colour);
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) {
      put_character(memory, column, row, blank_glyph);
      put_attribute(memory, column, row, fill);
    }
  // The edges keep the fill's attribute; later steps overwrite earlier ones where cells meet, so
  // the corners come last.
  for (int column = left; column < right; ++column) {
    put_character(memory, column, top, horizontal_line);
    put_character(memory, column, bottom, horizontal_line);
  }
  // The shadow row stops at right - 2 and the shadow column starts on the second row: a shadow
  // cast down and to the left that stays short of the box's far corner.
  for (int column = left - 1; column <= right - 2; ++column)
    put_attribute(memory, column, bottom + 1, attribute::shadow);
  for (int row = top; row < bottom; ++row) put_character(memory, left, row, vertical_line);
  for (int row = top + 1; row <= bottom; ++row)
    put_attribute(memory, left - 1, row, attribute::shadow);
  for (int row = top; row < bottom; ++row) put_character(memory, right, row, vertical_line);
  const auto corner = static_cast<std::uint8_t>(background * 16 + corner_colour);
  for (const auto& [column, row] : {std::pair{left, top}, std::pair{right, top},
                                   std::pair{left, bottom}, std::pair{right, bottom}}) {
    put_character(memory, column, row, corner_square);
    put_attribute(memory, column, row, corner);
  }
}

void draw_frame(platform::Memory& memory, const Frame& frame) {
  draw_frame(memory, frame.left, frame.top, frame.right, frame.bottom, colour::light_cyan,
             colour::light_blue, colour::black);
}

void print_text(Console& console, const ScreenText& text) {
  console.console_goto(text.column, text.row);
  console.console_write(text.text);
}

void draw_frame_with_texts(platform::Memory& memory, Console& console, const Frame& frame,
                           std::span<const ScreenText> texts) {
  draw_frame(memory, frame);
  for (const ScreenText& text : texts) print_text(console, text);
}

}  // namespace console
