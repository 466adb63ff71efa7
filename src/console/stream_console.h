#pragma once
// A console that writes lines to a host stream, or collects them in a string: the batch commands
// print through it, and tests read what a tool printed. There is no screen, so bytes go out as
// they are; the cursor is tracked so that callers that ask for it get plausible answers, and the
// move to column 1 that ends every printed line costs nothing.
#include <cstdio>
#include <string>

#include "console/console.h"

namespace console {

class StreamConsole : public Console {
 public:
  // Writes to `out` (not owned).
  explicit StreamConsole(std::FILE* out) : out_(out) {}
  // Collects everything into text().
  StreamConsole() = default;

  void console_window(int left, int top, int right, int bottom) override;
  void console_goto(int column, int row) override;
  void console_set_attribute(std::uint8_t attribute) override { attribute_ = attribute; }
  void console_clear() override;
  int console_cursor_x() const override { return x_; }
  int console_cursor_y() const override { return y_; }
  void console_write(std::string_view bytes) override;

  const std::string& text() const { return text_; }
  std::uint8_t attribute() const { return attribute_; }

 private:
  std::FILE* out_ = nullptr;
  std::string text_;
  int width_ = 80;
  int height_ = 25;
  int x_ = 1;
  int y_ = 1;
  std::uint8_t attribute_ = 0x07;
};

}  // namespace console
