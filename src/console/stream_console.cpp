#include "console/stream_console.h"

namespace console {

void StreamConsole::console_window(int left, int top, int right, int bottom) {
  if (right < left || bottom < top) return;
  width_ = right - left + 1;
  height_ = bottom - top + 1;
  x_ = 1;
  y_ = 1;
}

void StreamConsole::console_goto(int column, int row) {
  if (column < 1 || column > width_ || row < 1 || row > height_) return;
  if (row == y_ && column > x_) {
    console_write(std::string(static_cast<std::size_t>(column - x_), ' '));
    return;
  }
  // Any other move cannot be shown in a stream; the usual one, to column 1 of the row a line
  // feed has just reached, is where the stream already stands.
  x_ = column;
  y_ = row;
}

void StreamConsole::console_clear() {
  x_ = 1;
  y_ = 1;
}

void StreamConsole::console_write(std::string_view bytes) {
  if (sink_)
    sink_(bytes);
  else
    text_.append(bytes);
  for (const char c : bytes) {
    switch (c) {
      case '\a': break;
      case '\b':
        if (x_ > 1) --x_;
        break;
      case '\n':
        // Keeps the column, as the screen console does; at the bottom the window scrolls.
        if (y_ < height_) ++y_;
        break;
      case '\r': x_ = 1; break;
      default:
        // Lines are not cut at the window's edge; the cursor follows as if they wrapped.
        if (++x_ > width_) {
          x_ = 1;
          if (y_ < height_) ++y_;
        }
        break;
    }
  }
}

}  // namespace console
