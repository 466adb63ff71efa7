#pragma once
// A DOS on a scratch drive with one process, whose int 21h functions the tests call directly with
// the registers they set up: no program runs, so each call's effect is all there is to see.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/dos/dos.h"
#include "machine/dos/drive.h"
#include "machine/dos/file_table.h"
#include "machine/dos/psp.h"
#include "machine/machine.h"
#include "../support/temp_folder.h"

namespace dos_files_test {

using machine::Registers;
using machine::dos::DosError;

// What a call gave back: its error (none when CF would be clear) and the registers after it.
struct Answer {
  DosError error = DosError::none;
  Registers regs;
  std::uint16_t ax() const { return regs.ax(); }
};

class DosFixture : public ::testing::Test {
 protected:
  static constexpr std::uint16_t psp_segment = 0x1000;
  static constexpr std::uint16_t data_segment = 0x2000;   // names and buffers the calls read
  static constexpr std::uint16_t name_offset = 0x0000;
  static constexpr std::uint16_t second_name_offset = 0x0100;
  static constexpr std::uint16_t buffer_offset = 0x1000;

  DosFixture() {
    machine::dos::add_file_functions(table);
    machine::dos::add_directory_functions(table);
    machine::dos::add_fcb_functions(table);
    namespace psp = machine::dos::psp;
    psp::build(memory(), {psp_segment, psp_segment, 0x9000, 0}, {}, {}, {});
    dos.files().open_standard_handles(memory(), psp_segment);
    dos.set_current_psp(psp_segment);
    dos.set_dta({psp_segment, psp::tail});
  }

  platform::Memory& memory() { return machine.memory(); }

  // Runs function AH with the registers given; DS and ES point at the data segment.
  Answer call(std::uint8_t ah, Registers regs = {}) {
    regs.set_ah(ah);
    if (regs.ds == 0) regs.ds = data_segment;
    if (regs.es == 0) regs.es = data_segment;
    const auto function = table[ah];
    EXPECT_NE(function, nullptr) << "function " << int{ah};
    if (function == nullptr) return {DosError::invalid_function, regs};
    const machine::dos::Result result = function(dos, regs);
    return {result.outcome == machine::dos::Outcome::failed ? result.error : DosError::none, regs};
  }

  // A name at DS:DX for the calls that take one.
  Registers named(const std::string& name, std::uint16_t offset = name_offset) {
    put_string(offset, name);
    Registers regs;
    regs.set_dx(offset);
    return regs;
  }
  void put_string(std::uint16_t offset, const std::string& text) {
    for (std::size_t i = 0; i <= text.size(); ++i)
      memory().write8(data_segment, static_cast<std::uint16_t>(offset + i),
                      i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  std::string get_bytes(std::uint16_t segment, std::uint16_t offset, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
      out.push_back(static_cast<char>(memory().read8(segment, static_cast<std::uint16_t>(offset + i))));
    return out;
  }

  // The handle calls, for tests that are about something else.
  Answer create(const std::string& name, std::uint16_t attributes = 0) {
    Registers r = named(name);
    r.set_cx(attributes);
    return call(0x3C, r);
  }
  Answer open(const std::string& name, std::uint8_t mode) {
    Registers r = named(name);
    r.set_al(mode);
    return call(0x3D, r);
  }
  Answer write(std::uint16_t handle, const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
      memory().write8(data_segment, static_cast<std::uint16_t>(buffer_offset + i), static_cast<std::uint8_t>(bytes[i]));
    Registers r;
    r.set_bx(handle);
    r.set_cx(static_cast<std::uint16_t>(bytes.size()));
    r.set_dx(buffer_offset);
    return call(0x40, r);
  }
  // The bytes read, or "error N".
  std::string read(std::uint16_t handle, std::uint16_t count) {
    Registers r;
    r.set_bx(handle);
    r.set_cx(count);
    r.set_dx(buffer_offset);
    const Answer a = call(0x3F, r);
    if (a.error != DosError::none) return "error " + std::to_string(static_cast<int>(a.error));
    return get_bytes(data_segment, buffer_offset, a.ax());
  }
  std::uint32_t seek(std::uint16_t handle, std::uint8_t from, std::int32_t distance) {
    Registers r;
    r.set_bx(handle);
    r.set_al(from);
    r.set_cx(static_cast<std::uint16_t>(static_cast<std::uint32_t>(distance) >> 16));
    r.set_dx(static_cast<std::uint16_t>(distance));
    const Answer a = call(0x42, r);
    EXPECT_EQ(a.error, DosError::none);
    return std::uint32_t{a.regs.dx()} << 16 | a.ax();
  }
  DosError close(std::uint16_t handle) {
    Registers r;
    r.set_bx(handle);
    return call(0x3E, r).error;
  }

  // The drive, and beside it a folder that no DOS name may reach.
  test_support::TempFolder base{"drive"};
  test_support::TempFolder folder{base, "drive"};
  test_support::TempFolder outside{base, "outside"};
  machine::Machine machine;
  machine::dos::Dos dos{machine, machine::dos::DosOptions{folder.path()}};
  machine::dos::FunctionTable table{};
};

inline int code(DosError e) { return static_cast<int>(e); }

}  // namespace dos_files_test
