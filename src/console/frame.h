#pragma once
// A framed box with a shadow, written straight into the text page: it ignores the console window,
// the cursor and the console's colour. The texts inside are printed through the console.
#include <span>
#include <string_view>

#include "console/console.h"
#include "platform/memory.h"

namespace console {

// 0-based screen cells of the corners, both included.
struct Frame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// A text of a screen at its 1-based console position.
struct ScreenText {
  int column = 0;
  int row = 0;
  std::string_view text;
};

void draw_frame(platform::Memory& memory, int left, int top, int right, int bottom,
                int corner_colour, int fill_colour, int background);

// Every frame of the tool has light cyan corners and a light blue border on black.
void draw_frame(platform::Memory& memory, const Frame& frame);

// The text at its position, in the console's colour; the cursor stays behind it.
void print_text(Console& console, const ScreenText& text);

// The frame, then its texts in the console's colour, in order.
void draw_frame_with_texts(platform::Memory& memory, Console& console, const Frame& frame,
                           std::span<const ScreenText> texts);

}  // namespace console
