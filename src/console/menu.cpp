/*
 * Runs a vertical menu by recolouring attribute bytes. The menu_select forms all end in one key
 * loop, which holds the bar's screen row; those taking a MenuGeometry first turn the item index
 * into that row, and the loop turns it back into an index on Enter.
 */
#include "console/menu.h"

#include <cstdint>

#include "console/attributes.h"
#include "console/keys.h"
#include "console/video_page.h"

namespace console {

void paint_bar(platform::Memory& memory, int column, int row, int width, int background,
               int resting) {
  const int foreground = resting != 0 ? colour::light_blue : colour::white;
  const auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
  for (int cell = column; cell < column + width; ++cell) put_attribute(memory, cell, row, attribute);
}

namespace {

int select(platform::Services& services, int column, int top, int span, int width, int row,
           int step, std::optional<std::uint16_t> extra_keystroke) {
  platform::Memory& memory = services.memory();
  auto move_bar = [&](int to) {
    // The old row has to be repainted before row changes, because the lambda captures it by
    // reference.
    paint_bar(memory, column, row, width, colour::black, 1);
    row = to;
    paint_bar(memory, column, row, width, colour::cyan, 0);
  };
  paint_bar(memory, column, row, width, colour::cyan, 0);
  for (;;) {
    const std::uint16_t keystroke = wait_keystroke(services);
    // Compared as a whole word, before key_code can drop the scan code; an empty optional equals
    // no keystroke. With top 5, step 2 and row 9 the result is 256 + 2 = 258.
    if (keystroke == extra_keystroke) return extra_key_chosen + (row - top) / step;
    const int code = key_code(keystroke);
    if (code == key::up && row > top) move_bar(row - step);
    if (code == key::down && row < top + span) move_bar(row + step);
    // 27 would also be the index of a 28th item, so a menu has to stay shorter than that.
    if (code == key::esc) return key::esc;
    // The bar stays on the chosen row: the caller redraws the screen when it wants it gone.
    if (code == key::enter) return (row - top) / step;
  }
}

}  // namespace

int menu_select(platform::Services& services, int column, int top, int span, int width, int row,
                int step) {
  return select(services, column, top, span, width, row, step, std::nullopt);
}

int menu_select(platform::Services& services, const MenuGeometry& menu, int current) {
  return menu_select(services, menu.column, menu.top, menu.span, menu.width,
                     menu.top + current * menu.step, menu.step);
}

int menu_select(platform::Services& services, const MenuGeometry& menu, int current,
                std::uint16_t extra_keystroke) {
  return select(services, menu.column, menu.top, menu.span, menu.width,
                menu.top + current * menu.step, menu.step, extra_keystroke);
}

}  // namespace console
