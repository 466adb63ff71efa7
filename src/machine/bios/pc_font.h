#pragma once
// The character generator: 8-dot glyphs of code page 437 in three heights (the 200-line modes,
// the 350-line modes, VGA text and the 480-line modes), one byte a line, the leftmost dot in bit 7.
// The glyphs are made at build time from the system's console fonts.
#include <array>
#include <cstdint>
#include <span>

namespace machine::bios {

extern const std::array<std::uint8_t, 256 * 8> font_8x8;
extern const std::array<std::uint8_t, 256 * 14> font_8x14;
extern const std::array<std::uint8_t, 256 * 16> font_8x16;

// The lines of one character in the font of that height (8, 14 or 16; others take the nearest).
inline std::span<const std::uint8_t> glyph(std::uint8_t character, unsigned height) {
  if (height <= 8) return {font_8x8.data() + character * 8u, 8};
  if (height <= 14) return {font_8x14.data() + character * 14u, 14};
  return {font_8x16.data() + character * 16u, 16};
}

}  // namespace machine::bios
