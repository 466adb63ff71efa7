#pragma once
// A copy of MEMSNAT's image placed in scripted memory, as DOS would load it, with the tool's
// state over scripted services: the screens and the uninstall run against it without a machine.
#include <gtest/gtest.h>

#include "machine/guest_images.h"
#include "resident/image_layout.h"
#include "resident/tool_state.h"
#include "../support/scripted_services.h"

namespace test_support {

struct ScriptedCopy {
  static constexpr std::uint16_t segment = 0x1000;

  ScriptedCopy() {
    const auto image = machine::find_guest_image("MEMSNAT");
    if (!image) throw std::runtime_error("MEMSNAT is not among the built guest images");
    services.mem.write_block({segment, 0x100}, *image);
    // What the start-up code does before the form: it knows its own PSP.
    services.mem.write16(segment, resident::image::psp_segment, segment);
    services.fill_screen('.', 0x07);
    // The vectors as a BIOS and DOS would have them, each pointing somewhere of its own.
    for (int n = 0; n < 256; ++n)
      services.dos_set_vector(static_cast<std::uint8_t>(n), {0xF000, static_cast<std::uint16_t>(n * 4)});
    services.log.clear();
  }

  ScriptedServices services;
  resident::ToolState state{services, segment};
};

}  // namespace test_support
