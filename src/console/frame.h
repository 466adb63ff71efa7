#pragma once
// A framed box with a shadow, written straight into the text page: it ignores the console window,
// the cursor and the console's colour. The texts inside are printed by the caller.
#include "platform/memory.h"

namespace console {

// 0-based screen cells of the corners, both included.
struct Frame {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

void draw_frame(platform::Memory& memory, int left, int top, int right, int bottom,
                int corner_colour, int fill_colour, int background);

// Every frame of the tool has light cyan corners and a light blue border on black.
void draw_frame(platform::Memory& memory, const Frame& frame);

}  // namespace console
