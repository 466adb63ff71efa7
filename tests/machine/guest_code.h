#pragma once
// Small helpers for machine tests: place hand-assembled bytes at a segment and run them.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "machine/machine.h"

namespace machine_test {

inline void place(machine::Machine& m, std::uint16_t segment, std::uint16_t offset,
                  std::initializer_list<std::uint8_t> bytes) {
  std::vector<std::uint8_t> v(bytes);
  m.memory().write_block({segment, offset}, v);
  m.code_changed(platform::FarAddress{segment, offset}.linear(), static_cast<std::uint32_t>(v.size()));
}

// Starts the CPU at segment:offset with a stack at segment:FFFE.
inline void start_at(machine::Machine& m, std::uint16_t segment, std::uint16_t offset) {
  machine::Registers r;
  r.cs = r.ds = r.es = r.ss = segment;
  r.eip = offset;
  r.esp = 0xFFFE;
  r.eflags = 0x0202;
  m.set_registers(r);
}

// Runs slices until `done` or at most `slices`.
template <typename Done>
bool run_until(machine::Machine& m, Done done, int slices = 2000) {
  for (int i = 0; i < slices; ++i) {
    if (done()) return true;
    if (m.run_slice() != machine::MachineState::running) return done();
  }
  return done();
}

}  // namespace machine_test
