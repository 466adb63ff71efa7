/*
 * Runs a menu loop that edits three hexadecimal values and starts one memory tool on them. Each
 * pass turns a choice into an action: Esc leaves, F2 copies the interrupted address, the run item
 * goes to do_it, and another item's index is the number of the field to edit. The values are
 * written straight into tools.rip_range, from which run_tool reads them, so they survive from one
 * run to the next. Screen saves nest, one for the dialog and one for each run, so every push needs
 * its pop in reverse order.
 */
#include "memtools/address_dialog.h"

#include <algorithm>

#include "console/attributes.h"
#include "console/frame.h"
#include "console/hex_entry.h"
#include "console/keys.h"
#include "console/line_input.h"
#include "console/menu.h"
#include "console/swap_file.h"
#include "memtools/code_view.h"
#include "memtools/dump_view.h"
#include "memtools/string_search.h"
#include "memtools/tool_screens.h"

namespace memtools {

namespace {

void set_window(console::Console& console, const ConsoleWindow& window) {
  console.console_window(window.left, window.top, window.right, window.bottom);
}

void draw_dialog(const ToolContext& tools, ToolMode mode) {
  auto lines = dialog_lines;
  // `lines` is a copy, so the rip wording does not carry over to a later dialog in another mode.
  if (mode == ToolMode::rip) lines[2] = rip_third_line;
  tools.console.console_set_attribute(console::attribute::text);
  console::draw_frame_with_texts(tools.services.memory(), tools.console, dialog_frame, lines);
}

// Returns a reference so that callers assign into the range itself; an index other than 0 or 1
// selects the third value.
std::uint16_t& field_value(RipRange& range, int field) {
  return field == 0 ? range.segment : field == 1 ? range.offset : range.end_or_length;
}

// Blanks field 0, 1 or 2 (segment, offset, third value) in the colour of the field being edited,
// with the cursor at its start.
void clear_field(console::Console& console, int field) {
  const int row = first_field_row + field;
  console.console_goto(field_column, row);
  console.console_set_attribute(console::attribute::bar);
  console.console_write(field_blanks);
  console.console_goto(field_column, row);
}

// The typed text stays in the field.
void enter_field(const ToolContext& tools, int field) {
  console::Console& console = tools.console;
  clear_field(console, field);
  // The file name prompt sets its own capacity on this same buffer, so the limit is set again
  // before each entry.
  tools.line_buffer.set_capacity(field_capacity);
  console::input_line(console, tools.services, tools.line_buffer);
  field_value(tools.rip_range, field) = console::parse_hex(tools.line_buffer.text());
  console.console_set_attribute(console::attribute::text);
}

// F2: the segment and offset fields take CS:IP of the interrupted program, shown as if typed.
void fill_from_interrupted(const ToolContext& tools) {
  if (!tools.interrupted_at) return;
  const std::uint16_t values[] = {tools.interrupted_at->segment, tools.interrupted_at->offset};
  for (int field = 0; field < 2; ++field) {
    clear_field(tools.console, field);
    // Four digits with leading zeros: an IP of 5Ch shows as 005C. The third value keeps what it
    // had.
    tools.console.console_printf("%04X", values[field]);
    field_value(tools.rip_range, field) = values[field];
  }
  tools.console.console_set_attribute(console::attribute::text);
}

void ask_for_file_name(const ToolContext& tools) {
  console::draw_frame_with_texts(tools.services.memory(), tools.console, prompt_frame, {&file_name_label, 1});
  tools.console.console_goto(prompt_entry_column, prompt_entry_row);
  // The hex fields are typed into this buffer too, so their leftover characters are cleared before
  // the name is entered.
  std::fill_n(tools.line_buffer.bytes.begin(), prompt_cleared_bytes, 0);
  tools.line_buffer.set_capacity(prompt_capacity);
  console::input_line(tools.console, tools.services, tools.line_buffer);
}

void run_tool(const ToolContext& tools, ToolMode mode) {
  const RipRange& range = tools.rip_range;
  switch (mode) {
    case ToolMode::dump:
      dump_view(tools.console, tools.services, range.segment, range.offset, range.end_or_length);
      break;
    case ToolMode::code:
      code_view(tools.console, tools.services, tools.disasm, range.segment, range.offset,
                range.end_or_length);
      break;
    case ToolMode::find:
      string_search(tools, range.segment, range.offset, range.end_or_length);
      break;
    case ToolMode::rip:
      // The hook gets the whole context, because the file name is in tools.line_buffer and not in
      // the range. With no hook set nothing runs, and do_it still waits for its key.
      if (tools.rip) tools.rip(tools);
      break;
  }
}

void do_it(const ToolContext& tools, ToolMode mode) {
  console::Console& console = tools.console;
  // Saved before the prompt and the output frame are drawn, so the one pop at the end removes
  // both.
  console::screen_push(tools.swap, tools.services);
  if (mode == ToolMode::rip) ask_for_file_name(tools);
  // The search draws its own boxes, one for the text and one for every hit.
  const bool output_area = mode != ToolMode::find;
  if (output_area) {
    console::draw_frame(tools.services.memory(), output_frame);
    set_window(console, output_window);
  }
  console.console_set_attribute(console::attribute::output);
  run_tool(tools, mode);
  if (output_area) {
    console.console_goto(any_key_column, console.console_cursor_y());
    console.console_set_attribute(console::attribute::text);
    console.console_write(any_key);
    // The dialog positions its cursor and menu on the whole screen, so the output window must not
    // outlast the run.
    set_window(console, whole_screen);
    console.console_goto(1, 1);
    console::read_key(tools.services);
  }
  console::screen_pop(tools.swap, tools.services);
}

}  // namespace

void address_dialog(const ToolContext& tools, ToolMode mode) {
  console::screen_push(tools.swap, tools.services);
  draw_dialog(tools, mode);
  int last_choice = 0;
  for (;;) {
    tools.console.console_goto(1, 1);
    const int choice =
        console::menu_select(tools.services, dialog_menu, last_choice, console::keystroke::f2);
    if (choice == console::key::esc) break;
    // F2 comes back as the highlighted item plus extra_key_chosen; subtracting it gives, say, item
    // 1 again, and the next menu call receives that as its last choice.
    if (choice >= console::extra_key_chosen) {
      last_choice = choice - console::extra_key_chosen;
      fill_from_interrupted(tools);
      continue;
    }
    last_choice = choice;
    if (choice == do_it_item)
      do_it(tools, mode);
    else
      enter_field(tools, choice);
  }
  console::screen_pop(tools.swap, tools.services);
}

}  // namespace memtools
