#pragma once
// The video modes int 10h 00h accepts and the geometry each one gives the text functions. No pixel
// is drawn: a graphics mode is recorded so that programs asking for it see it set, and the text
// the BIOS writes in it is kept as cells, so the terminal can still show the characters.
#include <array>
#include <cstdint>
#include <optional>

namespace machine::bios {

inline constexpr std::uint16_t colour_text_segment = 0xB800;  // colour adapters' text memory
inline constexpr std::uint16_t mono_text_segment = 0xB000;    // the monochrome adapter's
inline constexpr std::uint16_t graphics_segment = 0xA000;
inline constexpr std::uint16_t colour_crt_port = 0x3D4;       // CRT controller index, colour
inline constexpr std::uint16_t mono_crt_port = 0x3B4;
inline constexpr std::uint16_t blank_cell = 0x0720;           // a blank in light grey on black
inline constexpr std::uint8_t default_attribute = 0x07;
inline constexpr std::uint16_t colour_cursor_shape = 0x0607;  // underline: start 6, end 7 (8-line cells)
inline constexpr std::uint16_t mono_cursor_shape = 0x0B0C;    // underline in the 14-line mono cell
inline constexpr std::uint8_t cursor_hidden_bit = 0x20;       // in the start line: no cursor shown
inline constexpr std::uint8_t mode_keep_memory_bit = 0x80;    // in AL of 00h: do not clear the screen

struct VideoMode {
  std::uint8_t number = 0;
  bool text = true;
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint16_t segment = colour_text_segment;
  std::uint16_t page_bytes = 0x1000;
  std::uint8_t char_height = 16;
};

inline constexpr std::array<VideoMode, 15> video_modes{{
    {0x00, true, 40, 25, colour_text_segment, 0x0800, 16},   // 40x25 text, colour burst off
    {0x01, true, 40, 25, colour_text_segment, 0x0800, 16},   // 40x25 colour text
    {0x02, true, 80, 25, colour_text_segment, 0x1000, 16},   // 80x25 text, colour burst off
    {0x03, true, 80, 25, colour_text_segment, 0x1000, 16},   // 80x25 colour text
    {0x04, false, 40, 25, colour_text_segment, 0x4000, 8},   // 320x200, 4 colours
    {0x05, false, 40, 25, colour_text_segment, 0x4000, 8},   // 320x200, 4 greys
    {0x06, false, 80, 25, colour_text_segment, 0x4000, 8},   // 640x200, 2 colours
    {0x07, true, 80, 25, mono_text_segment, 0x1000, 14},     // 80x25 monochrome text
    {0x0D, false, 40, 25, graphics_segment, 0x2000, 8},      // 320x200, 16 colours
    {0x0E, false, 80, 25, graphics_segment, 0x4000, 8},      // 640x200, 16 colours
    {0x0F, false, 80, 25, graphics_segment, 0x8000, 14},     // 640x350, monochrome
    {0x10, false, 80, 25, graphics_segment, 0x8000, 14},     // 640x350, 16 colours
    {0x11, false, 80, 30, graphics_segment, 0xA000, 16},     // 640x480, 2 colours
    {0x12, false, 80, 30, graphics_segment, 0xA000, 16},     // 640x480, 16 colours
    {0x13, false, 40, 25, graphics_segment, 0xFA00, 8},      // 320x200, 256 colours
}};

// Where the cells of a mode lie: a text mode's own memory, or for a graphics mode the text memory
// it leaves unused (the colour one, or the monochrome one for the modes whose pixels are there).
inline constexpr std::uint16_t cell_segment(const VideoMode& mode) {
  if (mode.text) return mode.segment;
  return mode.segment == colour_text_segment ? mono_text_segment : colour_text_segment;
}

inline constexpr std::optional<VideoMode> find_video_mode(std::uint8_t number) {
  for (const auto& mode : video_modes)
    if (mode.number == number) return mode;
  return std::nullopt;
}

}  // namespace machine::bios
