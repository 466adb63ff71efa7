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
  // A stream cannot move back; the position is only remembered. The usual caller moves to
  // column 1 of the row that a line feed has just reached, which is where the stream already is.
  x_ = column;
  y_ = row;
}

void StreamConsole::console_clear() {
  x_ = 1;
  y_ = 1;
}

void StreamConsole::console_write(std::string_view bytes) {
  if (out_ != nullptr)
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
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
