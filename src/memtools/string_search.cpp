#include "memtools/string_search.h"

#include <algorithm>
#include <optional>

#include "console/attributes.h"
#include "console/frame.h"
#include "console/keys.h"
#include "console/line_input.h"
#include "console/swap_file.h"
#include "memtools/hit_view.h"
#include "memtools/search_pattern.h"
#include "memtools/search_scan.h"
#include "memtools/tool_screens.h"

namespace memtools {

namespace {

void set_window(console::Console& console, const ConsoleWindow& window) {
  console.console_window(window.left, window.top, window.right, window.bottom);
}

SearchPattern ask_for_pattern(const ToolContext& tools) {
  console::Console& console = tools.console;
  console.console_goto(1, 1);
  console::draw_frame_with_texts(tools.services.memory(), console, prompt_frame, {&search_label, 1});
  console.console_goto(prompt_entry_column, prompt_entry_row);
  // Zeros after the text mark its end for the pattern reader, whatever an earlier prompt left.
  std::fill_n(tools.line_buffer.bytes.begin(), prompt_cleared_bytes, 0);
  tools.line_buffer.set_capacity(prompt_capacity);
  console::input_line(console, tools.services, tools.line_buffer);
  return read_pattern(tools.line_buffer.text());
}

// Draws the hit box, prints `body` into it, then "(Any key)", and returns the key that follows.
template <typename Body>
int in_hit_box(const ToolContext& tools, const Body& body) {
  console::Console& console = tools.console;
  console::draw_frame(tools.services.memory(), hit_frame);
  set_window(console, hit_window);
  console.console_set_attribute(console::attribute::output);
  body(console);
  console.console_goto(any_key_column, console.console_cursor_y());
  console.console_set_attribute(console::attribute::text);
  console.console_write(any_key);
  set_window(console, whole_screen);
  console.console_goto(1, 1);
  return console::read_key(tools.services);
}

int show_hit(const ToolContext& tools, std::uint16_t segment, std::uint16_t hit,
             std::uint8_t hit_length) {
  return in_hit_box(tools, [&](console::Console& console) {
    hit_view(console, tools.services, segment, hit, hit_view_bytes, hit_length);
  });
}

// A pattern of no bytes would match every byte: say how one is written instead of searching.
// (A too long one cannot come from the field, which holds no more than the pattern can.)
void refuse_empty_pattern(const ToolContext& tools) {
  in_hit_box(tools, [](console::Console& console) {
    console.console_write("That search string gives no bytes to search for. Type\n");
    console.console_goto(1, console.console_cursor_y());
    console.console_write(pattern_syntax);
    console.console_write("\n");
  });
}

void show_hits(const ToolContext& tools, std::uint16_t segment, std::uint16_t offset,
               std::uint16_t length, const SearchPattern& search_pattern) {
  SearchScan scan{segment, offset, length, 0};
  for (;;) {
    const std::optional<std::uint16_t> hit =
        next_hit(tools.services.memory(), scan, search_pattern.view());
    int key = 0;
    if (hit) key = show_hit(tools, segment, *hit, search_pattern.length);
    if (scan.position >= scan.length) break;
    if (hit && hit_ends_search(*hit, search_pattern.length)) break;
    if (key == console::key::esc) break;
  }
}

}  // namespace

void string_search(const ToolContext& tools, std::uint16_t segment, std::uint16_t offset,
                   std::uint16_t length) {
  console::screen_push(tools.swap, tools.services);
  const SearchPattern search_pattern = ask_for_pattern(tools);

  if (search_pattern.usable())
    show_hits(tools, segment, offset, length, search_pattern);
  else
    refuse_empty_pattern(tools);

  console::screen_pop(tools.swap, tools.services);
  tools.console.console_goto(1, 1);
}

}  // namespace memtools
