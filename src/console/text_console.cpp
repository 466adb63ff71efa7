#include "console/text_console.h"

#include <algorithm>

#include "console/video_page.h"

namespace console {

namespace {
constexpr std::uint8_t bell = 7;
constexpr std::uint8_t backspace = 8;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t blank_glyph = 0x20;
}  // namespace

TextConsole::Cell TextConsole::cursor() const {
  const platform::CursorState state = services_->bios_cursor();
  return {state.column, state.row};
}

void TextConsole::set_cursor(Cell at) {
  services_->bios_set_cursor(static_cast<std::uint8_t>(at.column), static_cast<std::uint8_t>(at.row));
}

void TextConsole::console_window(int left, int top, int right, int bottom) {
  // A window that does not fit the screen is refused and the old one stays, so later output
  // never lands outside the page.
  if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || left > right ||
      top > bottom)
    return;
  window_ = {left, top, right, bottom};
  set_cursor({left - 1, top - 1});
}

void TextConsole::console_goto(int column, int row) {
  if (column < 1 || row < 1 || column > window_.right - window_.left + 1 ||
      row > window_.bottom - window_.top + 1)
    return;
  set_cursor({window_.left - 2 + column, window_.top - 2 + row});
}

int TextConsole::console_cursor_x() const { return cursor().column - window_.left + 2; }
int TextConsole::console_cursor_y() const { return cursor().row - window_.top + 2; }

void TextConsole::console_clear() {
  platform::Memory& memory = services_->memory();
  for (int row = window_.top - 1; row < window_.bottom; ++row)
    for (int column = window_.left - 1; column < window_.right; ++column) {
      put_character(memory, column, row, blank_glyph);
      put_attribute(memory, column, row, attribute_);
    }
  set_cursor({window_.left - 1, window_.top - 1});
}

void TextConsole::scroll_up() {
  platform::Memory& memory = services_->memory();
  for (int row = window_.top - 1; row < window_.bottom - 1; ++row)
    for (int column = window_.left - 1; column < window_.right; ++column) {
      const std::uint16_t below = cell_offset(column, row + 1);
      memory.write16(text_page_segment, cell_offset(column, row),
                     memory.read16(text_page_segment, below));
    }
  for (int column = window_.left - 1; column < window_.right; ++column) {
    put_character(memory, column, window_.bottom - 1, blank_glyph);
    put_attribute(memory, column, window_.bottom - 1, attribute_);
  }
}

void TextConsole::console_write(std::string_view bytes) {
  platform::Memory& memory = services_->memory();
  const int left = window_.left - 1;
  const int right = window_.right - 1;
  const int bottom = window_.bottom - 1;
  // The cursor belongs to whoever moved it last (the interrupted program, the BIOS); output
  // starts from there, kept inside the window so nothing is written outside it.
  Cell at = cursor();
  at.column = std::clamp(at.column, left, right);
  at.row = std::clamp(at.row, window_.top - 1, bottom);
  auto next_row = [&] {
    if (at.row < bottom) {
      ++at.row;
    } else {
      scroll_up();
    }
  };
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case bell:
        break;  // the machine has no speaker; the bell moves nothing and writes nothing
      case backspace:
        if (at.column > left) --at.column;
        break;
      case line_feed:
        next_row();
        break;
      case carriage_return:
        at.column = left;
        break;
      default:
        put_character(memory, at.column, at.row, byte);
        put_attribute(memory, at.column, at.row, attribute_);
        // The cursor never rests past the right edge: it moves on to the next row at once.
        if (at.column < right) {
          ++at.column;
        } else {
          at.column = left;
          next_row();
        }
    }
  }
  set_cursor(at);
}

}  // namespace console
