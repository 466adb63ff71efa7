#pragma once
// The vertical menu whose current item is a highlight bar. The bar lives in the attribute bytes
// of the text page only; the caller prints the items with the console.
#include <cstdint>
#include <optional>

#include "platform/memory.h"
#include "platform/services.h"

namespace console {

// Sets the attribute of `width` cells from (column, row) rightwards to background * 16 plus light
// blue (resting) or white (not resting), modulo 256; characters stay.
void paint_bar(platform::Memory& memory, int column, int row, int width, int background,
               int resting);

// Returns the 0-based index of the item chosen with Enter, or 27 after Esc. Up (or 'H') and
// Down (or 'P') move the bar by `step` rows between `top` and `top + span`; it never wraps.
int menu_select(platform::Services& services, int column, int top, int span, int width, int row,
                int step);

// Where a menu's bar runs, as the screens list it.
struct MenuGeometry {
  int column = 0;  // first cell of the bar
  int top = 0;     // screen row of the first item
  int span = 0;    // rows from the first item to the last
  int width = 0;   // cells of the bar
  int step = 1;    // rows from one item to the next
};

// menu_select with the bar starting on item `current`.
int menu_select(platform::Services& services, const MenuGeometry& menu, int current);

// Results from this on: a menu that also ends on one more key got that key, with the bar on item
// (result - extra_key_chosen).
inline constexpr int extra_key_chosen = 256;

// menu_select that also ends on `extra_keystroke`, a whole keystroke (so F2 is not '<').
int menu_select(platform::Services& services, const MenuGeometry& menu, int current,
                std::uint16_t extra_keystroke);

}  // namespace console
