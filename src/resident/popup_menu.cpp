/*
 * Runs the menus a user works with over an interrupted program: the screen is saved, a choice
 * leads to a memory tool or the uninstall, and the screen comes back at the end. The loop in
 * popup_menu hands rip and find straight to the address dialog, while the two views and the
 * uninstall go through a box of their own. Such a box pushes the screen on state.swap and pops it
 * before returning, so pushes and pops must stay paired. A completed uninstall does not end the
 * loop: the menu runs on until Exit or Esc.
 */
#include "resident/popup_menu.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>

#include "console/attributes.h"
#include "console/frame.h"
#include "console/keys.h"
#include "console/menu.h"
#include "console/swap_file.h"
#include "memtools/address_dialog.h"
#include "memtools/tool_screens.h"
#include "resident/uninstall.h"

namespace resident {

namespace {

constexpr console::Frame main_frame{5, 5, 20, 15};
constexpr std::array<console::ScreenText, 5> main_texts{{
    {12, 7, "Rip"},
    {12, 9, "Find"},
    {12, 11, "Show"},
    {11, 13, "UnInst"},
    {12, 15, "Exit"},
}};
// The items stand on rows 7, 9, 11, 13 and 15 of main_texts; moving one there means changing this
// geometry as well.
constexpr console::MenuGeometry main_menu{6, 6, 8, 14, 2};
// The values follow the order of main_texts, since menu_select answers with the position of the
// chosen item.
enum MainItem : int { rip = 0, find = 1, show = 2, uninstall_item = 3, exit_item = 4 };

constexpr console::Frame show_frame{12, 7, 17, 10};
constexpr std::array<console::ScreenText, 2> show_texts{{
    {14, 9, "Dump"},
    {14, 10, "Code"},
}};
constexpr console::MenuGeometry show_menu{13, 8, 1, 4, 1};

constexpr console::Frame confirm_frame{12, 7, 23, 11};
constexpr std::array<console::ScreenText, 3> confirm_texts{{
    {14, 9, "Uninstall?"},
    {14, 10, "Yes"},
    {14, 11, "No"},
}};
constexpr console::MenuGeometry confirm_menu{13, 9, 1, 10, 1};
// Counted from the first line the bar can reach, not from confirm_texts, where entry 0 is the
// question.
constexpr int confirm_yes = 0;
// The outcome of a confirmed uninstall, over the confirmation box.
constexpr console::Frame outcome_frame{12, 7, 64, 10};
constexpr int outcome_text_column = 14;
constexpr int outcome_text_row = 9;

constexpr std::uint8_t colour_text_mode = 3;

// The texts in the console's colour, the cursor parked at the top left.
void draw_screen(ToolState& state, const console::Frame& frame, std::span<const console::ScreenText> texts) {
  console::draw_frame_with_texts(state.services.memory(), state.console, frame, texts);
  state.console.console_goto(1, 1);
}

// Passing item back in keeps the bar on the last choice when the address dialog returns; Esc is
// tested first, so it never reaches the choice of tool mode.
void show_submenu(ToolState& state) {
  console::screen_push(state.swap, state.services);
  draw_screen(state, show_frame, show_texts);
  int item = 0;
  for (;;) {
    item = console::menu_select(state.services, show_menu, item);
    if (item == console::key::esc) break;
    memtools::address_dialog(state.tools(), item == 0 ? memtools::ToolMode::dump : memtools::ToolMode::code);
  }
  console::screen_pop(state.swap, state.services);
}

// What became of a confirmed uninstall, in a box over the confirmation until a key.
void show_uninstall_outcome(ToolState& state, const UninstallOutcome& outcome) {
  // Room for 51 characters and the terminator; the longest message has 48. The copy's own trigger
  // can be what blocks the uninstall: on int 28h it is installed over the copy's idle handler, so
  // that vector no longer leads there.
  char line[outcome_frame.right - outcome_frame.left];
  if (outcome.done)
    std::snprintf(line, sizeof line, "Uninstalled: MEMSNAT is gone when you leave.");
  else if (state.services.dos_get_vector(outcome.taken_vector) == state.image.trigger_handler())
    std::snprintf(line, sizeof line, "Not uninstalled: its own trigger holds int %02Xh.",
                  unsigned{outcome.taken_vector});
  else
    std::snprintf(line, sizeof line, "Not uninstalled: another program hooked int %02Xh.",
                  unsigned{outcome.taken_vector});
  const console::ScreenText texts[] = {{outcome_text_column, outcome_text_row, line},
                                       {outcome_text_column, outcome_text_row + 1, memtools::any_key}};
  draw_screen(state, outcome_frame, texts);
  console::read_key(state.services);
}

// "No" and Esc both skip the uninstall. The outcome box pushes no screen of its own, so the single
// pop here removes it together with the confirmation.
void confirm_uninstall(ToolState& state) {
  console::screen_push(state.swap, state.services);
  draw_screen(state, confirm_frame, confirm_texts);
  // The bar starts on "Yes" every time.
  if (console::menu_select(state.services, confirm_menu, 0) == confirm_yes)
    show_uninstall_outcome(state, uninstall(state));
  console::screen_pop(state.swap, state.services);
}

}  // namespace

void popup_menu(ToolState& state) {
  platform::Services& bios = state.services;
  console::TextConsole& con = state.console;

  // A graphics mode is replaced by text mode 3 for good; a display that will not take mode 3
  // gets nothing: no file, no drawing.
  if (bios.bios_video_mode() != colour_text_mode) {
    bios.bios_set_video_mode(colour_text_mode);
    if (bios.bios_video_mode() != colour_text_mode) return;
  }
  const int saved_x = con.console_cursor_x();
  const int saved_y = con.console_cursor_y();
  // Each pop-up starts with an empty stack of screens, whatever depth an earlier one left behind.
  state.swap.swap_depth = 0;
  console::swap_reset(bios);
  console::screen_push(state.swap, bios);

  // The console writes the text page directly, always; the window is the whole screen, as
  // every tool gives it back.
  con.console_set_attribute(console::attribute::blank);
  con.console_clear();
  con.console_set_attribute(console::attribute::text);
  draw_screen(state, main_frame, main_texts);

  int current = rip;
  do {
    current = console::menu_select(bios, main_menu, current);
    switch (current) {
      case rip:
        memtools::address_dialog(state.tools(), memtools::ToolMode::rip);
        break;
      case find:
        memtools::address_dialog(state.tools(), memtools::ToolMode::find);
        break;
      case show:
        show_submenu(state);
        break;
      case uninstall_item:
        confirm_uninstall(state);
        break;
      // Exit and Esc land here too and then end the loop.
      default:
        break;
    }
  } while (current != exit_item && current != console::key::esc);

  // The position was read before the menu first moved the cursor, as draw_screen parks it at the
  // top left.
  con.console_goto(saved_x, saved_y);
  console::screen_pop(state.swap, bios);
  console::swap_delete(bios);
}

}  // namespace resident
