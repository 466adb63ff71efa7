/*
 * Draws characters and single pixels straight into video memory, with one branch for each pixel
 * layout. Planar modes go through the card's four planes, while the CGA and 256-colour modes go
 * through linear guest memory. Characters are drawn as 8-dot lines by put_line(), which also
 * paints the rows that scrolling opens; rows that survive a scroll are copied as raw bytes. The
 * geometry is fixed when the object is built, so an object made before a mode change still draws
 * in the old layout.
 */
#include "machine/bios/graphics_drawing.h"

#include <algorithm>

#include "machine/bios/pc_font.h"
#include "machine/bios/video_modes.h"

namespace machine::bios {

namespace {

constexpr std::uint8_t xor_colour_bit = 0x80;
constexpr std::uint32_t cga_linear = std::uint32_t{colour_text_segment} * 16;

// Bytes a character cell is wide in each layout's memory (in one plane for the planar modes).
unsigned cell_bytes(PixelLayout layout) {
  // A cell is 8 dots wide: at 2 bits a dot that is 2 bytes, at 8 bits a dot 8 bytes, and the
  // default covers 1 bit a dot.
  switch (layout) {
    case PixelLayout::cga_2bit: return 2;
    case PixelLayout::linear_byte: return 8;
    default: return 1;
  }
}

}  // namespace

// The leftmost pixel sits in the highest bits of its byte, so the shift falls as x grows. In mode
// 4, pixel (5, 3) has line offset 2050h, plus 5 / 4 = 1, giving 2051h; its shift is (3 - 1) * 2 =
// 4 and its mask 3.
GraphicsDrawing::CgaPixel GraphicsDrawing::cga_pixel(unsigned x, unsigned y) const {
  const unsigned bits = geometry_.layout == PixelLayout::cga_2bit ? 2 : 1;
  const unsigned per_byte = 8 / bits;
  return {cga_linear + cga_line_offset(y, geometry_.bytes_per_line) + x / per_byte,
          (per_byte - 1 - x % per_byte) * bits, (1u << bits) - 1};
}

void GraphicsDrawing::put_line(unsigned column, unsigned line, std::uint8_t bits, std::uint8_t colour, bool xor_on) {
  switch (geometry_.layout) {
    case PixelLayout::planar: {
      const std::uint32_t at = line * geometry_.bytes_per_line + column;
      for (unsigned p = 0; p < 4; ++p) {
        // Masking wraps the offset inside the plane, so a line beyond its end cannot index outside
        // the array.
        std::uint8_t& byte = card_.plane(p)[at & (plane_bytes - 1)];
        const std::uint8_t ink = (colour >> p & 1) ? bits : 0;
        // Without XOR the whole byte is replaced in all four planes, so unlit dots become colour 0
        // and planes the colour lacks are cleared.
        byte = xor_on ? static_cast<std::uint8_t>(byte ^ ink) : ink;
      }
      return;
    }
    case PixelLayout::cga_2bit: {
      std::uint16_t word = 0;
      // Each lit dot becomes a 2-bit pixel, leftmost dot on top: bits C0h in colour 2 give 8000h |
      // 2000h = A000h.
      for (unsigned dot = 0; dot < 8; ++dot)
        if (bits & (0x80 >> dot)) word = static_cast<std::uint16_t>(word | ((colour & 3u) << (14 - 2 * dot)));
      const std::uint32_t at = cga_linear + cga_line_offset(line, geometry_.bytes_per_line) + column * 2;
      // The high byte goes to the lower address because it holds the four left dots; a plain
      // 16-bit little-endian write would swap the halves.
      for (unsigned i = 0; i < 2; ++i) {
        const auto ink = static_cast<std::uint8_t>(word >> (8 - 8 * i));
        memory_.write8(at + i, xor_on ? static_cast<std::uint8_t>(memory_.read8(at + i) ^ ink) : ink);
      }
      return;
    }
    case PixelLayout::cga_1bit: {
      const std::uint32_t at = cga_linear + cga_line_offset(line, geometry_.bytes_per_line) + column;
      // One bit a pixel leaves only the lowest colour bit: an even colour blanks the line, or
      // leaves it unchanged under XOR.
      const std::uint8_t ink = (colour & 1) ? bits : 0;
      memory_.write8(at, xor_on ? static_cast<std::uint8_t>(memory_.read8(at) ^ ink) : ink);
      return;
    }
    case PixelLayout::linear_byte: {
      const std::uint32_t at = graphics_window_linear + line * geometry_.bytes_per_line + column * 8;
      for (unsigned dot = 0; dot < 8; ++dot) {
        const std::uint8_t ink = (bits & (0x80 >> dot)) ? colour : 0;
        memory_.write8(at + dot, xor_on ? static_cast<std::uint8_t>(memory_.read8(at + dot) ^ ink) : ink);
      }
      return;
    }
    case PixelLayout::text:
      return;
  }
}

void GraphicsDrawing::draw(CellPosition at, std::uint8_t character, std::uint8_t colour) {
  // Cells outside the mode's grid are ignored, which keeps a stray cursor position from drawing
  // into other memory.
  if (at.column >= columns() || at.row >= rows()) return;
  const auto lines = glyph(character, geometry_.char_height);
  const bool xor_on = (colour & xor_colour_bit) != 0;
  // With 256 colours bit 7 is part of the colour number, so it is kept and XOR stays off. Colour
  // 8Fh thus XORs with 0Fh in a planar mode but plainly draws 8Fh in mode 13h.
  const std::uint8_t ink = geometry_.layout == PixelLayout::linear_byte ? colour : colour & 0x7F;
  for (unsigned i = 0; i < geometry_.char_height; ++i)
    put_line(at.column, at.row * geometry_.char_height + i, lines[i], ink, xor_on && geometry_.layout != PixelLayout::linear_byte);
}

void GraphicsDrawing::copy_cell_row(unsigned from_row, unsigned to_row, unsigned left, unsigned right) {
  const unsigned width = cell_bytes(geometry_.layout);
  const unsigned bytes = (right - left + 1) * width;
  // Copying goes line by line because the lines of a character row are not adjacent: a window may
  // be narrower than the screen, and CGA lines alternate between two banks.
  for (unsigned i = 0; i < geometry_.char_height; ++i) {
    const unsigned from_line = from_row * geometry_.char_height + i;
    const unsigned to_line = to_row * geometry_.char_height + i;
    if (geometry_.layout == PixelLayout::planar) {
      for (unsigned p = 0; p < 4; ++p) {
        auto& plane = card_.plane(p);
        const std::uint32_t from = from_line * geometry_.bytes_per_line + left;
        const std::uint32_t to = to_line * geometry_.bytes_per_line + left;
        // A run that would pass the end of the plane is skipped whole, not wrapped as in
        // put_line().
        if (to + bytes <= plane_bytes && from + bytes <= plane_bytes)
          std::copy_n(plane.begin() + from, bytes, plane.begin() + to);
      }
      continue;
    }
    const bool cga = geometry_.layout != PixelLayout::linear_byte;
    const std::uint32_t base = cga ? cga_linear : graphics_window_linear;
    const std::uint32_t from = base + (cga ? cga_line_offset(from_line, geometry_.bytes_per_line)
                                           : from_line * geometry_.bytes_per_line) + left * width;
    const std::uint32_t to = base + (cga ? cga_line_offset(to_line, geometry_.bytes_per_line)
                                         : to_line * geometry_.bytes_per_line) + left * width;
    for (unsigned b = 0; b < bytes; ++b) memory_.write8(to + b, memory_.read8(from + b));
  }
}

void GraphicsDrawing::fill_cell_row(unsigned row, unsigned left, unsigned right, std::uint8_t colour) {
  // Bits FFh light all eight dots, and with XOR off nothing of the old picture shows through. Both
  // edge columns are included.
  for (unsigned column = left; column <= right; ++column)
    for (unsigned i = 0; i < geometry_.char_height; ++i)
      put_line(column, row * geometry_.char_height + i, 0xFF, colour & 0x7F, false);
}

void GraphicsDrawing::scroll(TextWindow window, std::uint8_t lines, bool up, std::uint8_t colour) {
  // The far edges are clamped to the screen before the emptiness test, so a window lying wholly
  // outside it is dropped as well.
  const unsigned right = std::min<unsigned>(window.right, columns() - 1);
  const unsigned bottom = std::min<unsigned>(window.bottom, rows() - 1);
  if (window.top > bottom || window.left > right) return;
  const int height = static_cast<int>(bottom - window.top + 1);
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  // Rows are visited from the side the text moves towards, so each source is read before it is
  // overwritten. Scrolling rows 2 to 6 up by 2 copies 4, 5 and 6 onto 2, 3 and 4, then fills 5 and
  // 6, whose sources 7 and 8 lie outside.
  for (int i = 0; i < height; ++i) {
    const int row = up ? window.top + i : static_cast<int>(bottom) - i;
    // Signed arithmetic matters here: scrolling down by 1 from row 0 gives -1, which must compare
    // as above the window.
    const int from = up ? row + shift : row - shift;
    if (from >= window.top && from <= static_cast<int>(bottom))
      copy_cell_row(static_cast<unsigned>(from), static_cast<unsigned>(row), window.left, right);
    else
      fill_cell_row(static_cast<unsigned>(row), window.left, right, colour);
  }
}

void GraphicsDrawing::put_pixel(unsigned x, unsigned y, std::uint8_t colour) {
  if (x >= geometry_.width || y >= geometry_.height) return;
  const bool xor_on = (colour & xor_colour_bit) != 0 && geometry_.layout != PixelLayout::linear_byte;
  switch (geometry_.layout) {
    case PixelLayout::planar: {
      const std::uint32_t at = y * geometry_.bytes_per_line + x / 8;
      // Bit 7 is the leftmost pixel: x = 10 selects byte 1 of the line and bit 20h.
      const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      for (unsigned p = 0; p < 4; ++p) {
        std::uint8_t& byte = card_.plane(p)[at & (plane_bytes - 1)];
        const bool on = (colour >> p & 1) != 0;
        // XOR flips only the planes whose colour bit is set, while a plain write sets or clears
        // the bit in all four.
        if (xor_on)
          byte = static_cast<std::uint8_t>(on ? byte ^ bit : byte);
        else
          byte = static_cast<std::uint8_t>(on ? byte | bit : byte & ~bit);
      }
      return;
    }
    case PixelLayout::cga_2bit:
    case PixelLayout::cga_1bit: {
      const CgaPixel p = cga_pixel(x, y);
      const unsigned mask = p.mask << p.shift;
      const unsigned ink = (colour & p.mask) << p.shift;
      const std::uint8_t old = memory_.read8(p.linear);
      // Neighbouring pixels in the byte survive: with shift 4, colour 2 over FFh gives (FFh & CFh)
      // | 20h = EFh.
      memory_.write8(p.linear, static_cast<std::uint8_t>(xor_on ? old ^ ink : (old & ~mask) | ink));
      return;
    }
    case PixelLayout::linear_byte:
      memory_.write8(graphics_window_linear + y * geometry_.bytes_per_line + x, colour);
      return;
    case PixelLayout::text:
      return;
  }
}

std::uint8_t GraphicsDrawing::pixel(unsigned x, unsigned y) const {
  if (x >= geometry_.width || y >= geometry_.height) return 0;
  switch (geometry_.layout) {
    case PixelLayout::planar: {
      const std::uint32_t at = (y * geometry_.bytes_per_line + x / 8) & (plane_bytes - 1);
      std::uint8_t colour = 0;
      // Each plane supplies one bit of the colour, so a pixel set in planes 0 and 2 reads as 5.
      for (unsigned p = 0; p < 4; ++p)
        if (card_.plane(p)[at] & (0x80 >> (x % 8))) colour = static_cast<std::uint8_t>(colour | (1u << p));
      return colour;
    }
    case PixelLayout::cga_2bit:
    case PixelLayout::cga_1bit: {
      const CgaPixel p = cga_pixel(x, y);
      return static_cast<std::uint8_t>((memory_.read8(p.linear) >> p.shift) & p.mask);
    }
    case PixelLayout::linear_byte:
      return memory_.read8(graphics_window_linear + y * geometry_.bytes_per_line + x);
    case PixelLayout::text:
      return 0;
  }
  return 0;
}

}  // namespace machine::bios
