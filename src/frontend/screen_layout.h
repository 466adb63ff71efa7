#pragma once
// Where the machine's 80x25 screen and the status line go in a terminal of a given size: the
// screen centred in a larger terminal, cut at the right and bottom in a smaller one, and the
// status line on a row of its own below the screen when there is one, else over the screen's
// last row while a message lasts.
#include <string>

namespace frontend {

struct ScreenLayout {
  int top = 0;   // terminal row and column of the screen's first cell
  int left = 0;
  int rows = 25;     // of the screen, as many as the terminal shows
  int columns = 80;
  bool cropped = false;  // the terminal is smaller than 80x25
  int status_row = 25;   // a terminal row
  bool status_own_row = true;  // false: the status line covers the screen's last row shown
  int status_width = 80;       // the terminal's width: the status line spans it all
};

ScreenLayout screen_layout(int terminal_rows, int terminal_columns);

// What a cropped terminal is told, fitted to its width.
std::string cropped_message(int terminal_rows, int terminal_columns);

}  // namespace frontend
