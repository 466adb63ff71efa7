#pragma once
// The text display as the BIOS keeps it: the mode, geometry and cursors live in the BIOS data
// area, the cells in video memory, so a program that writes either directly stays in step with the
// video services. A TextScreen holds no state of its own; every call reads the data area afresh.
#include <cstdint>
#include <optional>

#include "machine/bios/video_modes.h"
#include "platform/memory.h"

namespace machine {
class VideoCard;
}

namespace machine::bios {

struct CellPosition {
  std::uint8_t column = 0;
  std::uint8_t row = 0;
  constexpr bool operator==(const CellPosition&) const = default;
};

// Rows and columns of a rectangle on the page, inclusive.
struct TextWindow {
  std::uint8_t top = 0;
  std::uint8_t left = 0;
  std::uint8_t bottom = 0;
  std::uint8_t right = 0;
};

// The display state read on its own, for callers that only look (the front end's screen).
bool text_mode(const platform::Memory& memory);
std::uint8_t text_columns(const platform::Memory& memory);
std::uint8_t text_rows(const platform::Memory& memory);
std::uint8_t active_page(const platform::Memory& memory);
platform::FarAddress page_start(const platform::Memory& memory, std::uint8_t page);
CellPosition cursor(const platform::Memory& memory, std::uint8_t page);

class TextScreen {
 public:
  // With the card, the characters of a graphics mode are drawn into its pixels too (in the
  // colour given as the attribute), and scrolling moves them.
  explicit TextScreen(platform::Memory& memory, VideoCard* card = nullptr) : memory_(memory), card_(card) {}

  // Sets a mode and fills the data area (and the card) for it; false (and nothing changed) for a
  // mode this machine does not have. Every page is cleared unless `clear` is false.
  bool set_mode(std::uint8_t number, bool clear);

  std::uint8_t mode_number() const;
  bool text_mode() const { return bios::text_mode(memory_); }
  std::uint8_t columns() const { return text_columns(memory_); }
  std::uint8_t rows() const { return text_rows(memory_); }
  std::uint8_t active_page() const { return bios::active_page(memory_); }
  void set_active_page(std::uint8_t page);
  platform::FarAddress page_start(std::uint8_t page) const { return bios::page_start(memory_, page); }

  CellPosition cursor(std::uint8_t page) const { return bios::cursor(memory_, page); }
  void set_cursor(std::uint8_t page, CellPosition at);
  std::uint16_t cursor_shape() const;
  void set_cursor_shape(std::uint16_t start_and_end);

  // A cell as a word: the character in the low byte, the attribute in the high byte. Positions
  // outside the page read as a blank and are not written.
  std::uint16_t read_cell(std::uint8_t page, CellPosition at) const;
  void write_cell(std::uint8_t page, CellPosition at, std::uint8_t character,
                  std::optional<std::uint8_t> attribute);

  // Moves the window's rows up (or down) by `lines`, filling the rows that open with blanks in
  // `attribute`; 0 lines, or as many as the window has, blanks it all. The window is cut to the page.
  void scroll_up(std::uint8_t page, TextWindow window, std::uint8_t lines, std::uint8_t attribute);
  void scroll_down(std::uint8_t page, TextWindow window, std::uint8_t lines, std::uint8_t attribute);

  // Writes a character as a terminal does: bell, backspace, carriage return and line feed act,
  // everything else is shown at the cursor (in `attribute`, or keeping the cell's own) and the
  // cursor advances, wrapping at the row's end and scrolling the page at its bottom.
  void teletype(std::uint8_t page, std::uint8_t character, std::optional<std::uint8_t> attribute);

 private:
  std::optional<std::uint32_t> cell_linear(std::uint8_t page, CellPosition at) const;
  void copy_row(std::uint8_t page, std::uint8_t from_row, std::uint8_t to_row, TextWindow window);
  void blank_row(std::uint8_t page, std::uint8_t row, TextWindow window, std::uint8_t attribute);
  std::optional<TextWindow> clipped(TextWindow window) const;

  void draw_graphics(CellPosition at, std::uint8_t character, std::optional<std::uint8_t> colour);
  void scroll_graphics(TextWindow window, std::uint8_t lines, bool up, std::uint8_t colour);

  platform::Memory& memory_;
  VideoCard* card_ = nullptr;
};

}  // namespace machine::bios
