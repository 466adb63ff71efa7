/*
 * Turns the guest's display state into a picture of 32-bit pixels. The mode byte in the data area
 * gives the geometry, and the card's own layout decides whether that geometry can be trusted or
 * the text renderer takes over. Each renderer resolves its colours into a table first and then
 * fills the frame line by line; the graphics renderers rely on the frame being sized before they
 * run, while the text renderer sizes it itself.
 */
#include "machine/bios/screen_frame.h"

#include <array>

#include "machine/bios/bios.h"
#include "machine/bios/bios_data_area.h"
#include "machine/bios/graphics_modes.h"
#include "machine/bios/pc_font.h"
#include "machine/bios/video_modes.h"

namespace machine::bios {

namespace {

constexpr std::uint32_t cga_linear = std::uint32_t{colour_text_segment} * 16;

// The 16 colours through the card's palette, looked up once a frame.
std::array<std::uint32_t, 16> attribute_colours(const VideoCard& card) {
  std::array<std::uint32_t, 16> colours{};
  for (unsigned i = 0; i < 16; ++i) colours[i] = frame_colour(card.attribute_colour(static_cast<std::uint8_t>(i)));
  return colours;
}

void render_text(const platform::Memory& memory, const VideoCard& card, FramePhase phase, Frame& frame) {
  const BiosScreen screen = bios_screen(memory);
  const unsigned cell_height = pixel_geometry(screen.mode).char_height;
  const unsigned columns = screen.columns;
  const unsigned rows = screen.rows;
  frame.width = columns * 8;
  frame.height = rows * cell_height;
  // 40 columns give 320 pixels, doubled to the same 640 that 80 columns fill.
  frame.x_repeat = columns <= 40 ? 2 : 1;
  frame.y_repeat = 1;
  frame.pixels.assign(std::size_t{frame.width} * frame.height, 0);
  const auto colours = attribute_colours(card);
  const bool blink = card.blink_enabled();
  const std::uint16_t shape = memory.read16(bda::segment, bda::cursor_shape);
  // The cursor's lines are given for an 8-line cell; taller cells scale them.
  const unsigned scale = cell_height >= 16 ? 2 : 1;
  const unsigned cursor_first = ((shape >> 8) & 0x1F) * scale;
  const unsigned cursor_last = (shape & 0x1F) * scale + (scale - 1);
  for (unsigned row = 0; row < rows; ++row)
    for (unsigned column = 0; column < columns; ++column) {
      // Only the offset wraps at 64 KB, the segment base stays, so a page starting near the end of
      // its segment continues at the segment's beginning.
      const std::uint32_t at = screen.start.segment * 16u +
                               ((screen.start.offset + (row * columns + column) * 2u) & 0xFFFFu);
      const std::uint8_t character = memory.read8(at);
      const std::uint8_t attribute = memory.read8(at + 1);
      // With blinking enabled, bit 7 is the blink flag and leaves eight backgrounds; otherwise it
      // belongs to the background. Attribute 9Eh is colour 14 on 1, blinking, or a steady 14 on 9.
      const std::uint32_t background = colours[blink ? (attribute >> 4) & 7 : attribute >> 4];
      std::uint32_t foreground = colours[attribute & 0x0F];
      if (blink && (attribute & 0x80) && !phase.blink_on) foreground = background;
      const bool cursor_here = phase.cursor_on && screen.cursor_visible && row == screen.cursor_row &&
                               column == screen.cursor_column;
      const auto lines = glyph(character, cell_height);
      for (unsigned line = 0; line < cell_height; ++line) {
        std::uint8_t bits = lines[line];
        if (cursor_here && line >= cursor_first && line <= cursor_last) bits = 0xFF;
        std::uint32_t* out = &frame.pixels[(row * cell_height + line) * frame.width + column * 8];
        for (unsigned dot = 0; dot < 8; ++dot) out[dot] = (bits & (0x80 >> dot)) ? foreground : background;
      }
    }
}

void render_cga(const platform::Memory& memory, const VideoCard& card, std::uint8_t mode, const PixelGeometry& g, Frame& frame) {
  const auto colours = attribute_colours(card);
  const std::uint8_t select = card.cga_colour_select();
  std::array<std::uint32_t, 4> ink{};
  if (g.layout == PixelLayout::cga_1bit) {
    // In the 1-bit layout the low four bits of the select value colour the set dots; in the 2-bit
    // layout they colour pixel value 0.
    ink = {colours[0], colours[select & 0x0F], 0, 0};
  } else {
    const unsigned bright = (select & 0x10) ? 8 : 0;
    const bool second = (select & 0x20) != 0 || mode == 0x05;
    // Bit 5 picks between two colour sets and bit 4 adds 8 to each member, so a select value of
    // 30h outside mode 05h gives colours 0, 11, 13 and 15. Mode 05h has its own set whatever bit 5
    // says.
    const std::array<unsigned, 3> set = mode == 0x05 ? std::array<unsigned, 3>{3, 4, 7}
                                        : second     ? std::array<unsigned, 3>{3, 5, 7}
                                                     : std::array<unsigned, 3>{2, 4, 6};
    ink = {colours[select & 0x0F], colours[set[0] + bright], colours[set[1] + bright], colours[set[2] + bright]};
  }
  const unsigned bits = g.layout == PixelLayout::cga_2bit ? 2 : 1;
  const unsigned per_byte = 8 / bits;
  for (unsigned y = 0; y < g.height; ++y) {
    const std::uint32_t line = cga_linear + cga_line_offset(y, g.bytes_per_line);
    std::uint32_t* out = &frame.pixels[y * frame.width];
    for (unsigned x = 0; x < g.width; ++x) {
      const std::uint8_t byte = memory.read8(line + x / per_byte);
      // The leftmost pixel sits in the highest bits: at 2 bits a pixel, x = 5 is in byte 1 with a
      // shift of 4.
      const unsigned shift = (per_byte - 1 - x % per_byte) * bits;
      out[x] = ink[(byte >> shift) & ((1u << bits) - 1)];
    }
  }
}

// A plane's byte spread out to one byte a pixel, bit 0 of each, leftmost pixel first.
constexpr std::array<std::uint64_t, 256> spread_bits = [] {
  std::array<std::uint64_t, 256> table{};
  // Value 81h sets bit 0 of byte 0 and bit 0 of byte 7, the first and last pixels.
  for (unsigned value = 0; value < 256; ++value)
    for (unsigned dot = 0; dot < 8; ++dot)
      if (value & (0x80u >> dot)) table[value] |= std::uint64_t{1} << (8 * dot);
  return table;
}();

void render_planar(const VideoCard& card, const PixelGeometry& g, Frame& frame) {
  const auto colours = attribute_colours(card);
  for (unsigned y = 0; y < g.height; ++y) {
    std::uint32_t* out = &frame.pixels[y * frame.width];
    for (unsigned byte_x = 0; byte_x < g.width / 8; ++byte_x) {
      // The mask wraps addresses at the end of a plane, which needs the plane size to be a power
      // of two.
      const std::uint32_t at = (y * g.bytes_per_line + byte_x) & (plane_bytes - 1);
      // Eight 4-bit colours at once, one in each byte.
      const std::uint64_t pixels = spread_bits[card.plane(0)[at]] | (spread_bits[card.plane(1)[at]] << 1) |
                                   (spread_bits[card.plane(2)[at]] << 2) | (spread_bits[card.plane(3)[at]] << 3);
      // Shifting planes by at most 3 keeps each pixel's bits inside its own byte, so the lowest
      // byte is the leftmost pixel's colour number.
      for (unsigned dot = 0; dot < 8; ++dot) out[byte_x * 8 + dot] = colours[(pixels >> (8 * dot)) & 0x0F];
    }
  }
}

void render_256(const platform::Memory& memory, const VideoCard& card, const PixelGeometry& g, Frame& frame) {
  std::array<std::uint32_t, 256> colours{};
  for (unsigned i = 0; i < 256; ++i) colours[i] = frame_colour(card.dac_colour(static_cast<std::uint8_t>(i)));
  const std::uint8_t* bytes = memory.data() + graphics_window_linear;
  // Pixels are read as one unbroken run of width times height bytes, with no gap between lines.
  for (unsigned i = 0; i < g.width * g.height; ++i) frame.pixels[i] = colours[bytes[i]];
}

}  // namespace

void render_frame(const platform::Memory& memory, const VideoCard& card, FramePhase phase, Frame& frame) {
  const std::uint8_t mode = memory.read8(bda::segment, bda::video_mode);
  const PixelGeometry g = pixel_geometry(mode);
  // The picture follows what the card was set to; a data area that names another kind of mode
  // (a program wrote it) is drawn as text.
  if (g.layout == PixelLayout::text || g.layout != card.layout()) {
    render_text(memory, card, phase, frame);
    return;
  }
  frame.width = g.width;
  frame.height = g.height;
  // The repeats are chosen separately: 320x200 doubles both ways, 640x200 only down, and 640x350
  // neither.
  frame.x_repeat = g.width <= 320 ? 2 : 1;
  frame.y_repeat = g.height <= 200 ? 2 : 1;
  // The renderers below write by index without growing the vector, so it must have its full size
  // here.
  frame.pixels.assign(std::size_t{frame.width} * frame.height, 0);
  switch (g.layout) {
    case PixelLayout::cga_2bit:
    case PixelLayout::cga_1bit: render_cga(memory, card, mode, g, frame); return;
    case PixelLayout::planar: render_planar(card, g, frame); return;
    case PixelLayout::linear_byte: render_256(memory, card, g, frame); return;
    case PixelLayout::text: return;
  }
}

}  // namespace machine::bios
