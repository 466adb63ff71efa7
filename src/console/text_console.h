#pragma once
// The console on the machine's own text page: characters go straight into B800:0000, and the
// cursor is the BIOS cursor of page 0, so a program interrupted by the pop-up finds its cursor
// where it was and the console starts from where the program left it.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "platform/services.h"

namespace console {

class TextConsole final : public Console {
 public:
  explicit TextConsole(platform::Services& services) : services_(&services) {}

  void console_window(int left, int top, int right, int bottom) override;
  void console_goto(int column, int row) override;
  void console_set_attribute(std::uint8_t attribute) override { attribute_ = attribute; }
  void console_clear() override;
  int console_cursor_x() const override;
  int console_cursor_y() const override;
  void console_write(std::string_view bytes) override;

  std::uint8_t attribute() const { return attribute_; }

 private:
  // 1-based screen columns and rows, inclusive.
  struct Window {
    int left = 1;
    int top = 1;
    int right = 80;
    int bottom = 25;
  };
  // 0-based screen cell of the cursor.
  struct Cell {
    int column = 0;
    int row = 0;
  };
  Cell cursor() const;
  void set_cursor(Cell at);
  void scroll_up();

  platform::Services* services_;
  Window window_{};
  std::uint8_t attribute_ = 0x07;
};

}  // namespace console
