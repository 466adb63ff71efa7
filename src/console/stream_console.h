#pragma once
// A console that writes lines to a host stream, or collects them in a string: the batch commands
// print through it, and tests read what a tool printed. There is no screen, so bytes go out as
// they are, to a sink as they are printed or into text(). A stream cannot move its cursor: a move
// forward along the current row is written as blanks, so that what stands in a column on the
// screen stands in the same column of the text; other moves are only remembered, so that callers
// that ask for the cursor get plausible answers.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

class StreamConsole : public Console {
 public:
  using Sink = std::function<void(std::string_view bytes)>;

  explicit StreamConsole(Sink sink) : sink_(std::move(sink)) {}
  // Writes to `out` (not owned).
  explicit StreamConsole(std::FILE* out)
      : sink_([out](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), out); }) {}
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
  Sink sink_;
  std::string text_;
  int width_ = 80;
  int height_ = 25;
  int x_ = 1;
  int y_ = 1;
  std::uint8_t attribute_ = 0x07;
};

}  // namespace console
