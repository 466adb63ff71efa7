#include "frontend/screen_layout.h"

#include <algorithm>
#include <iterator>

#include "frontend/screen_text.h"

namespace frontend {

ScreenLayout screen_layout(int terminal_rows, int terminal_columns) {
  ScreenLayout layout;
  terminal_rows = std::max(terminal_rows, 1);
  terminal_columns = std::max(terminal_columns, 1);
  layout.rows = std::min(terminal_rows, screen_rows);
  layout.columns = std::min(terminal_columns, screen_columns);
  layout.cropped = terminal_rows < screen_rows || terminal_columns < screen_columns;
  layout.left = (terminal_columns - layout.columns) / 2;
  layout.status_width = terminal_columns;
  layout.status_own_row = terminal_rows > screen_rows;
  // The screen and its status line are centred together.
  const int block_rows = layout.status_own_row ? screen_rows + 1 : layout.rows;
  layout.top = (terminal_rows - block_rows) / 2;
  layout.status_row = layout.status_own_row ? layout.top + screen_rows : layout.top + layout.rows - 1;
  return layout;
}

std::string cropped_message(int terminal_rows, int terminal_columns) {
  // The words that matter come first, and the longest form that fits the width is chosen: the
  // status line is cut at the terminal's edge.
  const std::string size = std::to_string(terminal_columns) + "x" + std::to_string(terminal_rows);
  const std::string forms[] = {
      size + " terminal: the 80x25 screen is cut off",
      size + ": screen cut off",
      "screen cut off",
  };
  for (const auto& form : forms)
    if (static_cast<int>(form.size()) <= terminal_columns) return form;
  return forms[std::size(forms) - 1].substr(0, static_cast<std::size_t>(std::max(terminal_columns, 0)));
}

}  // namespace frontend
