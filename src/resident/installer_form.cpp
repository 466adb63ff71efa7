#include "resident/installer_form.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "console/attributes.h"
#include "console/frame.h"
#include "console/hex_entry.h"
#include "console/keys.h"
#include "console/menu.h"
#include "resident/hooked_vectors.h"

namespace resident {

namespace {

// One line of the form: its label at column 5, and where its value is typed. Console positions
// are 1-based in the full-screen window.
struct FormItem {
  std::string_view label;
  int row = 0;
  int field_column = 0;
  std::uint8_t capacity = 0;  // of line_buffer: capacity - 1 characters can be typed
};

constexpr int label_column = 5;
constexpr std::array<FormItem, 11> form_items{{
    {"AX=", 7, 8, 5},
    {"BX=", 8, 8, 5},
    {"CX=", 9, 8, 5},
    {"DX=", 10, 8, 5},
    {"SI=", 11, 8, 5},
    {"DI=", 12, 8, 5},
    {"BP=", 13, 8, 5},
    {"ES=", 14, 8, 5},
    {"DS=", 15, 8, 5},
    {"INT=", 16, 9, 3},
    {"Load...", 17, 0, 0},
}};
constexpr int interrupt_item = 9;
constexpr int load_item = 10;
constexpr console::Frame form_frame{3, 5, 13, 17};
constexpr console::MenuGeometry form_menu{4, 6, 10, 9, 1};

// The timer interrupts run many times a second, also inside DOS; a trigger there is refused.
constexpr std::uint16_t timer_interrupt = 0x08;
constexpr std::uint16_t timer_tick_interrupt = 0x1C;
constexpr std::uint16_t standard_output = 1;

// Blanks the item's field, types into it, and gives what was typed as a number.
std::uint16_t enter_value(ToolState& state, const FormItem& item) {
  state.console.console_goto(item.field_column, item.row);
  state.console.console_printf("     ");
  state.console.console_goto(item.field_column, item.row);
  state.line_buffer.set_capacity(item.capacity);
  console::input_line(state.console, state.services, state.line_buffer);
  return console::parse_hex(state.line_buffer.text());
}

// Each previous vector is stored before its interrupt is redirected, so a handler always finds
// the vector it chains to.
void install(ToolState& state) {
  platform::Services& dos = state.services;
  ResidentState resident = state.image.resident_state();
  const TriggerTable trigger = state.image.trigger_table();
  resident.set_indos_flag(dos.dos_indos_flag_address());
  resident.set_previous_keyboard_vector(dos.dos_get_vector(keyboard_interrupt));
  dos.dos_set_vector(keyboard_interrupt, state.image.hotkey_handler());
  // DOS's idle call and the timer, for a hotkey that finds DOS busy: before the trigger, so that
  // a trigger on int 28h chains to the idle handler.
  resident.set_previous_idle_vector(dos.dos_get_vector(dos_idle_interrupt));
  dos.dos_set_vector(dos_idle_interrupt, state.image.idle_handler());
  resident.set_previous_timer_vector(dos.dos_get_vector(timer_interrupt_number));
  dos.dos_set_vector(timer_interrupt_number, state.image.timer_handler());
  resident.set_trigger_hooked(0);
  if (trigger.trigger_given() == 1) {
    const auto number = static_cast<std::uint8_t>(trigger.interrupt_number());
    resident.set_previous_trigger_vector(dos.dos_get_vector(number));
    resident.set_trigger_hooked(1);
    dos.dos_set_vector(number, state.image.trigger_handler());
  }
}

// On the command line, below the form, before the prompt comes back.
void say_resident(ToolState& state) {
  const TriggerTable trigger = state.image.trigger_table();
  char line[96];
  if (trigger.trigger_given() == 1)
    std::snprintf(line, sizeof line,
                  "MEMSNAT is resident: Ctrl+Right Shift or the trigger on int %02Xh pops it up.\r\n",
                  unsigned{static_cast<std::uint8_t>(trigger.interrupt_number())});
  else
    std::snprintf(line, sizeof line, "MEMSNAT is resident: Ctrl+Right Shift pops it up.\r\n");
  state.services.dos_write_bytes(standard_output, line);
}

}  // namespace

InstallerOutcome installer_form(ToolState& state) {
  console::TextConsole& con = state.console;
  TriggerTable trigger = state.image.trigger_table();

  // Over whatever is on the screen: nothing is cleared first, nothing erased afterwards.
  console::draw_frame(state.services.memory(), form_frame);
  con.console_set_attribute(console::attribute::text);
  for (const FormItem& item : form_items) console::print_text(con, {label_column, item.row, item.label});
  con.console_set_attribute(console::attribute::bar);
  trigger.set_trigger_given(0);

  int current = 0;
  for (;;) {
    con.console_goto(1, 1);
    current = console::menu_select(state.services, form_menu, current);
    if (current == console::key::esc) return {false, esc_exit_status};
    if (current == load_item) {
      install(state);
      say_resident(state);
      return {true, 0};
    }
    if (current == interrupt_item) {
      // The whole 16-bit value is compared: -8 is FFF8h and names interrupt F8h.
      std::uint16_t number = 0;
      do {
        number = enter_value(state, form_items[interrupt_item]);
        trigger.set_interrupt_number(number);
      } while (number == timer_interrupt || number == timer_tick_interrupt);
      trigger.set_trigger_given(1);
    } else {
      const std::uint16_t value = enter_value(state, form_items[static_cast<std::size_t>(current)]);
      trigger.set_condition(static_cast<Register>(current), {1, value});
    }
  }
}

}  // namespace resident
