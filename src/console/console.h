#pragma once
// The text console every tool prints through: a window on the 80x25 text page, a cursor and an
// attribute. Columns and rows are 1-based and relative to the current window.
//
// `Console` is the interface; `TextConsole` (text_console.h) writes the machine's text page
// directly, and `StreamConsole` (stream_console.h) writes lines to a host stream for the batch
// command line and for tests.
#include <cstdarg>
#include <cstdint>
#include <string_view>

namespace console {

class Console {
 public:
  virtual ~Console() = default;

  // left, top, right, bottom: 1-based screen columns and rows, inclusive; the cursor moves to the
  // window's top-left cell.
  virtual void console_window(int left, int top, int right, int bottom) = 0;
  // A position outside the window leaves the cursor where it is.
  virtual void console_goto(int column, int row) = 0;
  virtual void console_set_attribute(std::uint8_t attribute) = 0;
  // The window becomes blanks in the current attribute; the cursor goes to (1, 1).
  virtual void console_clear() = 0;
  virtual int console_cursor_x() const = 0;
  virtual int console_cursor_y() const = 0;
  // Raw bytes at the cursor with the control rules of the console (7 bell, 8 left, 10 down keeping
  // the column, 13 to column 1, all else a glyph; wrap at the right edge, scroll at the bottom).
  virtual void console_write(std::string_view bytes) = 0;

  // printf conversions ("%c", "%s", "%*s" with a negative width for left-justified, "%02X",
  // "%04X", ...) formatted, then written as console_write does.
  void console_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void console_vprintf(const char* format, std::va_list args);
};

}  // namespace console
