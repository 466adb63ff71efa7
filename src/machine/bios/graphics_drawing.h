#pragma once
// The BIOS's drawing in the graphics modes: single pixels, and characters drawn with the mode's
// font in a colour (bit 7 set: XORed onto what is there), their pixel rows moved when text scrolls.
#include <cstdint>

#include "machine/bios/graphics_modes.h"
#include "machine/bios/text_screen.h"
#include "machine/video_card.h"
#include "platform/memory.h"

namespace machine::bios {

class GraphicsDrawing {
 public:
  GraphicsDrawing(platform::Memory& memory, VideoCard& card, std::uint8_t mode)
      : memory_(memory), card_(card), geometry_(pixel_geometry(mode)) {}

  unsigned columns() const { return geometry_.width / 8; }
  unsigned rows() const { return geometry_.height / geometry_.char_height; }

  // Pixels outside the mode are not written and read as 0.
  void put_pixel(unsigned x, unsigned y, std::uint8_t colour);
  std::uint8_t pixel(unsigned x, unsigned y) const;

  void draw(CellPosition at, std::uint8_t character, std::uint8_t colour);
  // Moves the window's character rows up (or down) by `lines` and fills the rows that open with
  // `colour`; 0 lines, or as many as the window has, fills it all.
  void scroll(TextWindow window, std::uint8_t lines, bool up, std::uint8_t colour);

 private:
  // One character-wide line of pixels at a cell, as the mode stores it: `bits` a dot each.
  void put_line(unsigned column, unsigned line, std::uint8_t bits, std::uint8_t colour, bool xor_on);
  void copy_cell_row(unsigned from_row, unsigned to_row, unsigned left, unsigned right);
  void fill_cell_row(unsigned row, unsigned left, unsigned right, std::uint8_t colour);
  // Where a CGA mode keeps pixel (x, y): its byte, and its bits there.
  struct CgaPixel {
    std::uint32_t linear = 0;
    unsigned shift = 0;
    unsigned mask = 0;  // the pixel's bits, unshifted
  };
  CgaPixel cga_pixel(unsigned x, unsigned y) const;

  platform::Memory& memory_;
  VideoCard& card_;
  PixelGeometry geometry_;
};

}  // namespace machine::bios
