#include "frontend/screen_text.h"

#include "frontend/cp437.h"
#include "machine/bios/bios.h"

namespace frontend {
namespace {

// How the shown page lies in memory. A guest may write anything into the data area, so a width
// outside 1..80 falls back to 80 and every address stays inside memory (Memory wraps). A page of
// more than 25 rows (the 480-line graphics modes have 30) is shown by its last 25, where the
// BIOS's text scrolls on.
struct Layout {
  machine::BiosScreen screen;
  int columns = screen_columns;
  int first_row = 0;
};

constexpr int max_page_rows = 60;

Layout layout(const platform::Memory& memory) {
  Layout result{machine::bios_screen(memory)};
  const int columns = result.screen.columns;
  if (columns >= 1 && columns <= screen_columns) result.columns = columns;
  const int rows = result.screen.rows;
  if (rows > screen_rows && rows <= max_page_rows) result.first_row = rows - screen_rows;
  return result;
}

TextCell cell_of(const platform::Memory& memory, const Layout& layout, int column, int row) {
  if (column >= layout.columns) return {};
  const int page_row = row + layout.first_row;
  const std::uint32_t at =
      layout.screen.start.linear() + 2u * static_cast<std::uint32_t>(page_row * layout.columns + column);
  return {memory.read8(at), memory.read8(at + 1)};
}

TextCursor cursor_of(const Layout& layout) {
  const int column = layout.screen.cursor_column;
  const int row = layout.screen.cursor_row - layout.first_row;
  const bool inside = column < layout.columns && row >= 0 && row < screen_rows;
  return {column, row, layout.screen.cursor_visible && inside};
}

}  // namespace

TextPage read_text_page(const platform::Memory& memory) {
  const Layout shown = layout(memory);
  TextPage page;
  for (int row = 0; row < screen_rows; ++row) {
    for (int column = 0; column < screen_columns; ++column) {
      page.cells[static_cast<std::size_t>(row * screen_columns + column)] =
          cell_of(memory, shown, column, row);
    }
  }
  page.cursor = cursor_of(shown);
  page.text_mode = shown.screen.text;
  page.mode = shown.screen.mode;
  return page;
}

TextCell text_cell(const platform::Memory& memory, int column, int row) {
  return cell_of(memory, layout(memory), column, row);
}

TextCursor text_cursor(const platform::Memory& memory) { return cursor_of(layout(memory)); }

std::string screen_dump(const TextPage& page) {
  std::string out;
  out.reserve(screen_rows * (screen_columns + 1));
  for (int row = 0; row < screen_rows; ++row) {
    std::string line;
    std::size_t kept = 0;  // length of the line up to its last non-blank glyph
    for (int column = 0; column < screen_columns; ++column) {
      const char32_t glyph = cp437_to_unicode(page.at(column, row).character);
      append_utf8(line, glyph);
      if (glyph != U' ') kept = line.size();
    }
    line.resize(kept);
    out += line;
    out += '\n';
  }
  return out;
}

std::string screen_dump(const platform::Memory& memory) { return screen_dump(read_text_page(memory)); }

}  // namespace frontend
