#pragma once
// A console for the batch commands, whose lines skip columns: a stream cannot move its cursor, so
// a move forward along the current row is written as blanks, and what stands in a column on the
// screen stands in the same column of the text. The bytes go to a sink as they are printed (the
// batch commands turn them into UTF-8), or are collected.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace memtools {

class ColumnStreamConsole final : public console::Console {
 public:
  using Sink = std::function<void(std::string_view bytes)>;

  explicit ColumnStreamConsole(Sink sink) : sink_(std::move(sink)) {}
  // Collects everything into text().
  ColumnStreamConsole() = default;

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

}  // namespace memtools
