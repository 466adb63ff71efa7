#pragma once
// The shown text page as cells and as text: what the terminal draws and what a headless run dumps.
#include <cstdint>
#include <string>

#include "machine/memory.h"

namespace frontend {

struct TextCell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;
  constexpr bool operator==(const TextCell&) const = default;
};

// The cell at a 0-based column (0..79) and row (0..24) of the page the BIOS shows.
TextCell text_cell(const machine::Memory& memory, int column, int row);

struct TextCursor {
  int column = 0;
  int row = 0;
  bool visible = true;
  constexpr bool operator==(const TextCursor&) const = default;
};

// The hardware cursor of the shown page, as the BIOS set it.
TextCursor text_cursor(const machine::Memory& memory);

// The screen as 25 lines of UTF-8 text, each ending in a newline, code page 437 mapped to
// Unicode and trailing blanks cut, so two runs compare byte for byte and a diff reads well.
std::string screen_dump(const machine::Memory& memory);

}  // namespace frontend
