#pragma once
// The picture the display shows now, as pixels: the text page drawn with the character generator
// (colours, blink, cursor) or a graphics mode's memory through its palette. The window shows it;
// tests compare it with small expected images.
#include <cstdint>
#include <vector>

#include "machine/video_card.h"
#include "platform/memory.h"

namespace machine::bios {

struct Frame {
  unsigned width = 0;
  unsigned height = 0;
  // How many times the display repeats each pixel across and down, so that every mode fills the
  // same 4:3 screen (320x200 is shown as 640x400).
  unsigned x_repeat = 1;
  unsigned y_repeat = 1;
  std::vector<std::uint32_t> pixels;  // 0xFFRRGGBB, by lines

  std::uint32_t at(unsigned x, unsigned y) const { return pixels[y * width + x]; }
};

// Where in their cycles the blinking text and the cursor are.
struct FramePhase {
  bool blink_on = true;   // characters with the blink bit are shown
  bool cursor_on = true;  // the cursor is shown
};

constexpr std::uint32_t frame_colour(Rgb c) {
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}

// Renders into `frame`, reusing its storage.
void render_frame(const platform::Memory& memory, const VideoCard& card, FramePhase phase, Frame& frame);

}  // namespace machine::bios
