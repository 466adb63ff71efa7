#include "resident/uninstall.h"

#include "resident/hooked_vectors.h"

namespace resident {

UninstallOutcome uninstall(ToolState& state) {
  platform::Services& dos = state.services;
  const ResidentState resident = state.image.resident_state();
  const bool trigger_hooked = resident.trigger_hooked() == 1;
  const auto trigger_number =
      static_cast<std::uint8_t>(state.image.trigger_table().interrupt_number());
  const auto hooks = hooked_vectors(state.image);
  // A program that hooked a vector after us chains to our handler: taking it out from under
  // that program would cut its chain, so the uninstall refuses.
  for (const HookedVector& hook : hooks)
    if (dos.dos_get_vector(hook.number) != hook.handler) return {false, hook.number};
  if (trigger_hooked && dos.dos_get_vector(trigger_number) != state.image.trigger_handler())
    return {false, trigger_number};
  for (const HookedVector& hook : hooks) dos.dos_set_vector(hook.number, hook.previous);
  if (trigger_hooked) dos.dos_set_vector(trigger_number, resident.previous_trigger_vector());
  // The pop-up, and the handler that called it, still run from the block: the handler releases
  // it on its way out, when nothing of the program runs any more after the release.
  state.image.set_release_on_return(true);
  return {true, 0};
}

}  // namespace resident
