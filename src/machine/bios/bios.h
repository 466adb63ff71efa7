#pragma once
// The PC BIOS of the machine: the data area at 0040:0000, the vector table, and the services of
// int 08h-1Ah behind ROM stubs, so that DOS and programs find what a PC gives them.
#include <cstdint>

#include "machine/machine.h"

namespace machine {

// Fills the BIOS data area, points every vector at a bare IRET and then the BIOS ones at their
// services, and sets text mode 3. Call once, on a fresh machine, before DOS.
void install_bios(Machine& machine);

// True when no key waits in the BIOS buffer (the key-script feeder types the next key only then).
bool bios_keyboard_buffer_empty(const platform::Memory& memory);

// What the display shows now, as the BIOS data area describes it.
struct BiosScreen {
  bool text = true;            // false: a graphics mode, whose text the BIOS keeps as cells
  std::uint8_t mode = 3;
  platform::FarAddress start;            // the first cell of the page on show
  std::uint8_t columns = 80;
  std::uint8_t rows = 25;
  std::uint8_t cursor_column = 0;
  std::uint8_t cursor_row = 0;
  bool cursor_visible = true;
};
BiosScreen bios_screen(const platform::Memory& memory);

}  // namespace machine
