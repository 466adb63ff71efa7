#pragma once
// How each video mode lays out its pixels, for the BIOS's drawing and for showing the picture.
#include <cstdint>

#include "machine/video_card.h"

namespace machine::bios {

struct PixelGeometry {
  PixelLayout layout = PixelLayout::text;
  unsigned width = 640;          // pixels
  unsigned height = 400;         // lines
  unsigned bytes_per_line = 80;  // in one plane, or in one bank of the interleaved CGA memory
  unsigned char_height = 16;     // lines of a character cell
};

inline constexpr PixelGeometry pixel_geometry(std::uint8_t mode) {
  switch (mode) {
    case 0x04:
    case 0x05: return {PixelLayout::cga_2bit, 320, 200, 80, 8};
    case 0x06: return {PixelLayout::cga_1bit, 640, 200, 80, 8};
    case 0x0D: return {PixelLayout::planar, 320, 200, 40, 8};
    case 0x0E: return {PixelLayout::planar, 640, 200, 80, 8};
    case 0x0F:
    case 0x10: return {PixelLayout::planar, 640, 350, 80, 14};
    case 0x11:
    case 0x12: return {PixelLayout::planar, 640, 480, 80, 16};
    case 0x13: return {PixelLayout::linear_byte, 320, 200, 320, 8};
    case 0x00:
    case 0x01: return {PixelLayout::text, 320, 400, 40, 16};
    case 0x07: return {PixelLayout::text, 640, 350, 80, 14};
    default: return {PixelLayout::text, 640, 400, 80, 16};
  }
}

// The offset of a CGA line in B800h: even lines in the first bank, odd ones 2000h on.
inline constexpr std::uint32_t cga_line_offset(unsigned line, unsigned bytes_per_line) {
  return (line & 1) * 0x2000u + (line >> 1) * bytes_per_line;
}

}  // namespace machine::bios
