#pragma once
// A machine with only the BIOS installed, and helpers to run small hand-assembled guest routines
// against it: a BIOS call made by a real INT through the vector table, code placed at a segment,
// the text page and the data area read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine/bios/bios.h"
#include "machine/bios/bios_data_area.h"
#include "machine/machine.h"

namespace bios_test {

using platform::FarAddress;
using machine::Registers;

inline constexpr std::uint16_t guest_segment = 0x2000;  // code, data and stack of the routines
inline constexpr std::uint16_t code_offset = 0x0100;
inline constexpr std::uint16_t text_segment = 0xB800;

// A machine of its own for each test or each case of a table.
class BiosMachine {
 public:
  BiosMachine() { machine::install_bios(m); }

  // Places code at guest_segment:offset and tells the CPU it changed.
  void place(std::uint16_t offset, const std::vector<std::uint8_t>& bytes) {
    m.memory().write_block({guest_segment, offset}, bytes);
    m.code_changed(FarAddress{guest_segment, offset}.linear(), static_cast<std::uint32_t>(bytes.size()));
  }

  // Registers for a routine at guest_segment:offset, interrupts on, stack at the segment's top.
  static Registers entry(std::uint16_t offset = code_offset) {
    Registers r;
    r.cs = r.ds = r.es = r.ss = guest_segment;
    r.eip = offset;
    r.esp = 0xFFFE;
    r.eflags = 0x0202;
    return r;
  }

  // Runs slices until `done` holds; false if it never did within `slices`.
  template <typename Done>
  bool run_until(Done done, int slices = 5000) {
    for (int i = 0; i < slices; ++i) {
      if (done()) return true;
      if (m.run_slice() != machine::MachineState::running) return done();
    }
    return done();
  }

  bool at(std::uint16_t offset) const {
    const Registers r = m.registers();
    return r.cs == guest_segment && r.ip() == offset;
  }

  // Runs `code` followed by `jmp $` from `in` (CS:IP set to the code) until it reaches the jump.
  Registers run_code(const std::vector<std::uint8_t>& code, Registers in = entry()) {
    std::vector<std::uint8_t> bytes = code;
    const auto end = static_cast<std::uint16_t>(code_offset + bytes.size());
    bytes.push_back(0xEB);  // jmp $
    bytes.push_back(0xFE);
    place(code_offset, bytes);
    in.cs = guest_segment;
    in.eip = code_offset;
    m.set_registers(in);
    EXPECT_TRUE(run_until([&] { return at(end); })) << "the routine did not reach its end";
    return m.registers();
  }

  // `int n` with the registers `in`, as a program makes it; the registers it returns with.
  Registers call_bios(std::uint8_t n, Registers in) { return run_code({0xCD, n}, in); }

  static Registers with_ax(std::uint16_t ax) {
    Registers r = entry();
    r.set_ax(ax);
    return r;
  }

  std::uint8_t bda8(std::uint16_t offset) const { return m.memory().read8(machine::bda::segment, offset); }
  std::uint16_t bda16(std::uint16_t offset) const { return m.memory().read16(machine::bda::segment, offset); }
  std::uint16_t guest16(std::uint16_t offset) const { return m.memory().read16(guest_segment, offset); }

  // A cell of the page at B800:page_offset: character low, attribute high.
  std::uint16_t cell(int column, int row, std::uint16_t page_offset = 0, int columns = 80) const {
    return m.memory().read16(text_segment,
                             static_cast<std::uint16_t>(page_offset + (row * columns + column) * 2));
  }
  // The characters of a row, trailing blanks cut.
  std::string row_text(int row, std::uint16_t page_offset = 0, int columns = 80) const {
    std::string text;
    for (int column = 0; column < columns; ++column)
      text.push_back(static_cast<char>(cell(column, row, page_offset, columns) & 0xFF));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  machine::Machine m;
};

}  // namespace bios_test
