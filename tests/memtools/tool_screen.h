#pragma once
// A copy of the tool over scripted services: the text page, the keys and the swap file are the
// stand-in's, the inspected memory is its plain memory, which a test fills with bytes it knows.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../support/screen_picture.h"
#include "../support/scripted_services.h"
#include "console/attributes.h"
#include "console/frame.h"
#include "console/text_console.h"
#include "memtools/tool_context.h"
#include "memtools/tool_screens.h"
#include "resident/rip_start.h"

namespace memtools_test {

class ToolScreen : public ::testing::Test {
 protected:
  ToolScreen() {
    // A page the tools never write, so untouched cells show as such.
    services.fill_screen('.', 0x07);
    console.console_window(1, 1, 80, 25);
    console.console_set_attribute(console::attribute::output);
    console::swap_reset(services);
  }

  void poke(std::uint16_t segment, std::uint16_t offset, std::initializer_list<std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) services.mem.write8(segment, offset++, b);
  }
  void poke_text(std::uint16_t segment, std::uint16_t offset, std::string_view text) {
    for (const char c : text) services.mem.write8(segment, offset++, static_cast<std::uint8_t>(c));
  }

  // The output area as the dialog prepares it for the dump and code views.
  void open_output_area() {
    console::draw_frame(services.mem, memtools::output_frame);
    const auto& w = memtools::output_window;
    console.console_window(w.left, w.top, w.right, w.bottom);
    console.console_set_attribute(console::attribute::output);
  }

  // Row `row` (1-based) of a window whose top-left cell is screen column `left`, row `top`
  // (1-based), `width` cells wide: its characters and its attribute letters.
  std::string window_text(int row, int left = 4, int top = 5, int width = 75) const {
    std::string line = test_support::text_picture(services.mem, left - 1, top + row - 2,
                                                  left + width - 2, top + row - 2);
    line.pop_back();
    return line;
  }
  std::string window_attributes(int row, int left = 4, int top = 5, int width = 75) const {
    std::string line = test_support::attribute_picture(services.mem, left - 1, top + row - 2,
                                                       left + width - 2, top + row - 2);
    line.pop_back();
    return line;
  }
  std::string page_text() const { return test_support::text_picture(services.mem); }
  std::string page_attributes() const { return test_support::attribute_picture(services.mem); }

  test_support::ScriptedServices services;
  console::TextConsole console{services};
  console::SwapFile swap;
  console::LineBuffer line_buffer;
  memtools::RipRange rip_range;
  disasm::DisasmState disasm{services.mem, &console};
  std::unique_ptr<ripper::RipTables> rip_tables = std::make_unique<ripper::RipTables>();
  memtools::ToolContext tools{console, services, swap, line_buffer, rip_range, disasm, std::nullopt,
                              [this](const memtools::ToolContext& view) {
                                resident::start_rip(view, *rip_tables);
                              }};
};

// `text` padded with blanks to `width` characters.
inline std::string padded(std::string text, std::size_t width = 75) {
  text.resize(width, ' ');
  return text;
}

}  // namespace memtools_test
