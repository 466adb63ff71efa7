#pragma once
// The vectors the resident program takes over besides the trigger, in the order the installation
// takes them: each with the copy's handler and the vector found before, which the handler chains
// to and the uninstall puts back.
#include <array>
#include <cstdint>

#include "resident/resident_records.h"

namespace resident {

inline constexpr std::uint8_t keyboard_interrupt = 0x09;
inline constexpr std::uint8_t dos_idle_interrupt = 0x28;
inline constexpr std::uint8_t timer_interrupt_number = 0x08;

struct HookedVector {
  std::uint8_t number = 0;
  FarAddress handler;
  FarAddress previous;
};

// The keyboard for the hotkey; DOS's idle call and the timer for a hotkey that had to wait.
inline std::array<HookedVector, 3> hooked_vectors(const ResidentImage& image) {
  const ResidentState state = image.resident_state();
  return {{
      {keyboard_interrupt, image.hotkey_handler(), state.previous_keyboard_vector()},
      {dos_idle_interrupt, image.idle_handler(), state.previous_idle_vector()},
      {timer_interrupt_number, image.timer_handler(), state.previous_timer_vector()},
  }};
}

}  // namespace resident
