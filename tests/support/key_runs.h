#pragma once
// Typing at a machine slice by slice, for runs that must look between keys (the fuzz targets,
// the soak): keys go in at the pace the machine reads them, and the run stops on a condition or
// after a bounded number of slices (one slice is about a millisecond of machine time).
#include <functional>
#include <string_view>
#include <utility>

#include "frontend/key_feeder.h"
#include "frontend/key_script.h"
#include "machine/clock.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"

namespace test_support {

// Runs until `done` holds (it is told whether every key has been typed), `slices` have run, or
// the machine stops; true when `done` held. False too for a script that does not parse.
inline bool run_slices(machine::Machine& m, std::string_view keys, int slices,
                       const std::function<bool(bool typed)>& done) {
  frontend::KeyScript script = frontend::parse_key_script(keys);
  if (!script.ok()) return false;
  frontend::KeyFeeder feeder(std::move(script.events));
  m.set_slice_observer([&] { feeder.step(m.keyboard(), m.pic(), m.memory(), m.clock().now_ns()); });
  bool held = false;
  for (int i = 0; i < slices && !held; ++i) {
    held = done(feeder.used_up(m.keyboard()));
    if (!held && m.run_slice() != machine::MachineState::running) break;
  }
  if (!held) held = done(feeder.used_up(m.keyboard()));
  m.set_slice_observer({});
  return held;
}

// Types the keys and runs until they are read and the machine has waited for more for a few
// slices in a row (a program or the pop-up waits for the next key); false when that did not
// happen within `slices`.
inline bool answer(machine::Machine& m, std::string_view keys, int slices) {
  constexpr int settle_slices = 5;
  int idle_for = 0;
  return run_slices(m, keys, slices, [&](bool typed) {
    idle_for = typed && m.idle() ? idle_for + 1 : 0;
    return idle_for >= settle_slices;
  });
}

}  // namespace test_support
