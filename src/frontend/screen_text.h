#pragma once
// The text page on show, as cells and as text: what the terminal draws and what a headless run
// dumps. Where it is, its width and the cursor come from the BIOS data area, as on a PC.
#include <array>
#include <cstdint>
#include <string>

#include "platform/memory.h"

namespace frontend {

// The screen is shown and dumped as 80x25; a 40-column mode fills the left half.
inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

struct TextCell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  constexpr bool operator==(const TextCell&) const = default;
};

struct TextCursor {
  int column = 0;
  int row = 0;
  bool visible = true;  // off when the BIOS switched it off or put it outside the page
  constexpr bool operator==(const TextCursor&) const = default;
};

struct TextPage {
  std::array<TextCell, screen_columns * screen_rows> cells{};  // by rows; blank outside the mode
  TextCursor cursor;
  bool text_mode = true;  // false: a graphics mode, of which only the BIOS's text is shown
  std::uint8_t mode = 3;

  const TextCell& at(int column, int row) const { return cells[static_cast<std::size_t>(row * screen_columns + column)]; }
  bool operator==(const TextPage&) const = default;
};

TextPage read_text_page(const platform::Memory& memory);

// One cell at a 0-based column (0..79) and row (0..24), and the cursor, of the page on show.
TextCell text_cell(const platform::Memory& memory, int column, int row);
TextCursor text_cursor(const platform::Memory& memory);

// The screen as 25 lines of UTF-8 text, each ending in a newline, code page 437 mapped to
// Unicode and trailing blanks cut, so two runs compare byte for byte and a diff reads well.
std::string screen_dump(const TextPage& page);
std::string screen_dump(const platform::Memory& memory);

}  // namespace frontend
