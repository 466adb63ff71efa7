#include "memtools/code_view.h"

#include "console/attributes.h"
#include "console/keys.h"
#include "disasm/listing.h"
#include "memtools/memory_range.h"

namespace memtools {

namespace {
// Rows 1 to 16 of the 17-row output area hold a page; the row after the last line is where the
// page is full.
constexpr int full_page_row = 17;
}  // namespace

void code_view(console::Console& console, platform::Services& services, disasm::DisasmState& disasm,
               std::uint16_t segment, std::uint16_t offset, std::uint16_t count) {
  if (beyond_memory(segment, offset, count)) {
    console.console_write(beyond_memory_message);
    console::read_key(services);
    return;
  }
  // Listing from the normalised address keeps instructions near the segment end from wrapping;
  // relative targets are then offsets in that higher segment.
  disasm.fetch_base = unwrapped_start(segment, offset, count);
  disasm.fetch_count = 0;
  disasm.disasm_ip = disasm.fetch_base.offset;
  disasm.disasm_quiet = 0;
  disasm.listing = &console;

  std::uint16_t lines = 0;
  int row = 1;
  int key = 0;
  // The count is tested only after a line, so a count of 0 lists one instruction.
  do {
    disasm::disasm_line(disasm);
    ++lines;
    // Each line starts on the row of its place on the page, over any continuation of a line
    // too long for the window.
    console.console_goto(1, ++row);
    if (row == full_page_row) {
      row = 1;
      key = console::read_key(services);
      console.console_set_attribute(console::attribute::blank);
      console.console_clear();
      console.console_set_attribute(console::attribute::output);
    }
  } while (lines < count && key != console::key::esc);
}

}  // namespace memtools
