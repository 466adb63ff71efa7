/*
 * Reads and changes the guest's text display: a mode set fills the BIOS data area, and later calls
 * work out from it where a cell lies in video memory. Cell reads, writes and row moves go through
 * cell_linear, which turns a page and position into an address and refuses positions off the page.
 * Teletype output builds on the cell write, the scroll and the stored cursor. In a graphics mode
 * with a card attached, writing and scrolling change the pixels first and then the same cells, so
 * both hold the text.
 */
#include "machine/bios/text_screen.h"

#include "machine/bios/bios_data_area.h"
#include "machine/bios/graphics_drawing.h"
#include "machine/video_card.h"

namespace machine::bios {

namespace {

// Masking wraps a page number into range only while video_pages is a power of two.
constexpr std::uint8_t page_mask = bda::video_pages - 1;

constexpr std::uint8_t bell = 0x07;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t line_feed = 0x0A;
constexpr std::uint8_t carriage_return = 0x0D;

VideoMode mode_or_default(std::uint8_t number) {
  // A program may have stored any number in the data area; draw it as colour text then.
  return find_video_mode(number).value_or(VideoMode{});
}

}  // namespace

// The mode is looked up before the first write, which is how an unknown number leaves the data
// area and the card untouched.
bool TextScreen::set_mode(std::uint8_t number, bool clear) {
  const auto mode = find_video_mode(number);
  if (!mode) return false;
  // Only mode 07h has this segment in the mode table, so the graphics modes, 0Fh included, get the
  // colour port and cursor shape.
  const bool mono = mode->segment == mono_text_segment;
  memory_.write8(bda::segment, bda::video_mode, number);
  memory_.write16(bda::segment, bda::video_columns, mode->columns);
  memory_.write16(bda::segment, bda::video_page_bytes, mode->page_bytes);
  memory_.write16(bda::segment, bda::video_page_offset, 0);
  // Stored as the last row's index, so 25 rows are kept as 24; text_rows adds the one back.
  memory_.write8(bda::segment, bda::video_rows_minus_1, static_cast<std::uint8_t>(mode->rows - 1));
  memory_.write16(bda::segment, bda::char_height, mode->char_height);
  memory_.write8(bda::segment, bda::active_page, 0);
  memory_.write16(bda::segment, bda::crt_port, mono ? mono_crt_port : colour_crt_port);
  memory_.write16(bda::segment, bda::cursor_shape, mono ? mono_cursor_shape : colour_cursor_shape);
  for (std::uint8_t page = 0; page < bda::video_pages; ++page) set_cursor(page, {});
  const PixelGeometry pixels = pixel_geometry(number);
  if (card_ != nullptr) card_->set_mode(pixels.layout, clear);
  // These pixels are zeroed through guest memory at the mode's segment, so segment 0xB800 starts
  // at linear 0xB8000. A planar mode is skipped here, and its clear request goes only to the card.
  if (!mode->text && clear && pixels.layout != PixelLayout::planar) {
    const std::uint32_t bytes = pixels.layout == PixelLayout::linear_byte ? 0x10000 : 0x4000;
    for (std::uint32_t i = 0; i < bytes; ++i) memory_.write8(std::uint32_t{mode->segment} * 16 + i, 0);
  }
  // In a text mode page_bytes counts bytes and a cell takes two, hence the halving: a 0x1000-byte
  // page has 0x800 cells. For a graphics mode cell_segment picks the text memory its pixels do not
  // use, so the blanks never land on the picture.
  if (clear) {
    // A graphics mode's text has one page of cells.
    const std::uint32_t cells = mode->text ? std::uint32_t{mode->page_bytes} * bda::video_pages / 2
                                           : std::uint32_t{mode->columns} * mode->rows;
    for (std::uint32_t i = 0; i < cells; ++i)
      memory_.write16(cell_segment(*mode), static_cast<std::uint16_t>(i * 2), blank_cell);
  }
  return true;
}

std::uint8_t TextScreen::mode_number() const { return memory_.read8(bda::segment, bda::video_mode); }

bool text_mode(const platform::Memory& memory) {
  return mode_or_default(memory.read8(bda::segment, bda::video_mode)).text;
}

// Only the low byte of the stored word counts, so a program that stores 256 gets 0 columns;
// clipped guards against that.
std::uint8_t text_columns(const platform::Memory& memory) {
  return static_cast<std::uint8_t>(memory.read16(bda::segment, bda::video_columns));
}

// A stored 0xFF wraps to 0 rows, the other case clipped turns away.
std::uint8_t text_rows(const platform::Memory& memory) {
  return static_cast<std::uint8_t>(memory.read8(bda::segment, bda::video_rows_minus_1) + 1);
}

std::uint8_t active_page(const platform::Memory& memory) {
  return memory.read8(bda::segment, bda::active_page) & page_mask;
}

// A graphics mode has one page of cells, so any page number gives offset 0. In a text mode the
// page size comes from the data area, not the mode table, so a size stored by a program takes
// effect: page 2 at 0x1000 bytes starts at 0x2000.
platform::FarAddress page_start(const platform::Memory& memory, std::uint8_t page) {
  const VideoMode mode = mode_or_default(memory.read8(bda::segment, bda::video_mode));
  if (!mode.text) return {cell_segment(mode), 0};
  const std::uint16_t page_bytes = memory.read16(bda::segment, bda::video_page_bytes);
  return {mode.segment, static_cast<std::uint16_t>((page & page_mask) * page_bytes)};
}

// Each page has one word, column in the low byte and row in the high byte, as set_cursor packs it.
CellPosition cursor(const platform::Memory& memory, std::uint8_t page) {
  const std::uint16_t word =
      memory.read16(bda::segment, static_cast<std::uint16_t>(bda::cursor_positions + (page & page_mask) * 2));
  return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
}

void TextScreen::set_active_page(std::uint8_t page) {
  page &= page_mask;
  memory_.write8(bda::segment, bda::active_page, page);
  memory_.write16(bda::segment, bda::video_page_offset, page_start(page).offset);
}

// The position is stored unchecked; one off the page is turned away later, when cell_linear is
// asked for its address.
void TextScreen::set_cursor(std::uint8_t page, CellPosition at) {
  memory_.write16(bda::segment, static_cast<std::uint16_t>(bda::cursor_positions + (page & page_mask) * 2),
                  static_cast<std::uint16_t>(at.column | (at.row << 8)));
}

std::uint16_t TextScreen::cursor_shape() const { return memory_.read16(bda::segment, bda::cursor_shape); }

void TextScreen::set_cursor_shape(std::uint16_t start_and_end) {
  memory_.write16(bda::segment, bda::cursor_shape, start_and_end);
}

// In mode 03h, column 5 of row 2 on page 1 is at 0x1000 + (2 * 80 + 5) * 2 = 0x114A, which is
// linear 0xB914A.
std::optional<std::uint32_t> TextScreen::cell_linear(std::uint8_t page, CellPosition at) const {
  if (at.column >= columns() || at.row >= rows()) return std::nullopt;
  const platform::FarAddress start = page_start(page);
  const std::uint32_t offset = start.offset + (std::uint32_t{at.row} * columns() + at.column) * 2u;
  // The offset wraps at 64 KiB as a 16-bit offset does, so a large page size stored by a program
  // cannot carry the address out of the segment.
  return platform::FarAddress{start.segment, 0}.linear() + (offset & 0xFFFFu);
}

std::uint16_t TextScreen::read_cell(std::uint8_t page, CellPosition at) const {
  const auto linear = cell_linear(page, at);
  return linear ? memory_.read16(*linear) : blank_cell;
}

// Pixels have no earlier attribute to keep, so a missing colour becomes default_attribute.
void TextScreen::draw_graphics(CellPosition at, std::uint8_t character, std::optional<std::uint8_t> colour) {
  if (card_ == nullptr || text_mode()) return;
  GraphicsDrawing(memory_, *card_, mode_number()).draw(at, character, colour.value_or(default_attribute));
}

void TextScreen::scroll_graphics(TextWindow window, std::uint8_t lines, bool up, std::uint8_t colour) {
  if (card_ == nullptr || text_mode()) return;
  GraphicsDrawing(memory_, *card_, mode_number()).scroll(window, lines, up, colour);
}

void TextScreen::write_cell(std::uint8_t page, CellPosition at, std::uint8_t character,
                            std::optional<std::uint8_t> attribute) {
  draw_graphics(at, character, attribute);
  const auto linear = cell_linear(page, at);
  if (!linear) return;
  memory_.write8(*linear, character);
  // Without an attribute only the character byte is written, and the cell keeps its colours.
  if (attribute) memory_.write8(*linear + 1, *attribute);
}

std::optional<TextWindow> TextScreen::clipped(TextWindow window) const {
  // With 0 columns or rows, the subtractions below would wrap to 255 and give a huge window.
  if (columns() == 0 || rows() == 0) return std::nullopt;
  if (window.right >= columns()) window.right = static_cast<std::uint8_t>(columns() - 1);
  if (window.bottom >= rows()) window.bottom = static_cast<std::uint8_t>(rows() - 1);
  // Tested after the cut, so a window wholly off the page is dropped too: columns 90 to 95 on an
  // 80-column page become 90 to 79.
  if (window.top > window.bottom || window.left > window.right) return std::nullopt;
  return window;
}

// The window must come from clipped: that keeps right at 254 or less, and with 255 the 8-bit
// column would wrap and the loop would never end. blank_row depends on the same limit.
void TextScreen::copy_row(std::uint8_t page, std::uint8_t from_row, std::uint8_t to_row, TextWindow window) {
  for (std::uint8_t column = window.left; column <= window.right; ++column) {
    const auto from = cell_linear(page, {column, from_row});
    const auto to = cell_linear(page, {column, to_row});
    if (from && to) memory_.write16(*to, memory_.read16(*from));
  }
}

// The cells only: a graphics mode's pixels were filled by the scroll itself.
void TextScreen::blank_row(std::uint8_t page, std::uint8_t row, TextWindow window, std::uint8_t attribute) {
  for (std::uint8_t column = window.left; column <= window.right; ++column)
    if (const auto linear = cell_linear(page, {column, row}))
      memory_.write16(*linear, static_cast<std::uint16_t>(' ' | (attribute << 8)));
}

void TextScreen::scroll_up(std::uint8_t page, TextWindow window, std::uint8_t lines, std::uint8_t attribute) {
  // The pixel scroll gets the window and line count as the caller gave them; the clipping below
  // serves the cells alone.
  scroll_graphics(window, lines, true, attribute);
  const auto clip = clipped(window);
  if (!clip) return;
  const int height = clip->bottom - clip->top + 1;
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  // Going from the top down, each source row is read before it is overwritten. With rows 0 to 24
  // and 1 line, row 0 takes row 1 and so on, and row 24 has no source and is blanked; 0 lines make
  // the shift 25, so every row is blanked.
  for (int row = clip->top; row <= clip->bottom; ++row) {
    const int from = row + shift;
    if (from <= clip->bottom)
      copy_row(page, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(row), *clip);
    else
      blank_row(page, static_cast<std::uint8_t>(row), *clip, attribute);
  }
}

void TextScreen::scroll_down(std::uint8_t page, TextWindow window, std::uint8_t lines,
                             std::uint8_t attribute) {
  scroll_graphics(window, lines, false, attribute);
  const auto clip = clipped(window);
  if (!clip) return;
  const int height = clip->bottom - clip->top + 1;
  const int shift = (lines == 0 || lines >= height) ? height : lines;
  // The order is reversed because sources now lie above their targets: for rows 5 to 10 and 2
  // lines, 10 takes 8, 7 takes 5, and 6 and 5 are blanked. The int row lets the loop end at -1
  // when top is 0, where an unsigned byte would wrap.
  for (int row = clip->bottom; row >= clip->top; --row) {
    const int from = row - shift;
    if (from >= clip->top)
      copy_row(page, static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(row), *clip);
    else
      blank_row(page, static_cast<std::uint8_t>(row), *clip, attribute);
  }
}

void TextScreen::teletype(std::uint8_t page, std::uint8_t character, std::optional<std::uint8_t> attribute) {
  CellPosition at = cursor(page);
  int column = at.column;
  int row = at.row;
  switch (character) {
    case bell:  // no speaker to sound; the cursor stays
      return;
    case backspace:
      // Backspace only moves the cursor: it erases nothing and stops at column 0 instead of going
      // back a row.
      if (column > 0) --column;
      break;
    case carriage_return:
      column = 0;
      break;
    case line_feed:
      ++row;
      break;
    default:
      write_cell(page, at, character, attribute);
      // The wrap happens as soon as the last column is filled, so a character at column 79 of 80
      // leaves the cursor at column 0 of the next row.
      if (++column >= columns()) {
        column = 0;
        ++row;
      }
      break;
  }
  // One line is scrolled however far below the page the row lies, so a cursor a program stored out
  // of range also ends on the bottom row.
  if (row >= rows()) {
    row = rows() - 1;
    // The line that opens takes the colour of the cell under the cursor, so text written in a
    // colour keeps its background as it scrolls.
    const CellPosition on_bottom{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
    // A graphics mode opens it in the background colour.
    const auto fill = text_mode() ? static_cast<std::uint8_t>(read_cell(page, on_bottom) >> 8) : std::uint8_t{0};
    // The fill is read before this call, since the scroll replaces the bottom row it is taken
    // from.
    scroll_up(page, {0, 0, static_cast<std::uint8_t>(rows() - 1), static_cast<std::uint8_t>(columns() - 1)},
              1, fill);
  }
  set_cursor(page, {static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)});
}

}  // namespace machine::bios
