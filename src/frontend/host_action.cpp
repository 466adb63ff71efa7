/*
 * Carries out one decoded host input on the machine. Only leave sets the flag that ends the run;
 * snapshot and record return a message for the user.
 */
#include "frontend/host_action.h"

#include "frontend/snapshot.h"
#include "machine/keyboard_controller.h"

namespace frontend {

HostActionOutcome perform_host_input(const HostInput& input, machine::Machine& machine,
                                     const std::filesystem::path& drive,
                                     const machine::InterruptedProgramQuery& interrupted) {
  switch (input.action) {
    case HostAction::leave: return {true, std::nullopt};
    case HostAction::snapshot: return {false, describe(take_snapshot(machine, drive, interrupted))};
    case HostAction::record: return {false, switch_recording(machine)};
    case HostAction::keys:
      // Queued in the order held, make and break codes together; the empty outcome below means
      // carry on, with nothing to show.
      for (const std::uint8_t code : input.scan_codes) machine.keyboard().enqueue(code);
      break;
  }
  return {};
}

}  // namespace frontend
