#pragma once
// A whole PC on a scratch drive: BIOS, DOS and the command prompt, typed at through the headless
// run, plus single DOS calls on behalf of the current process, for what the screen does not show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/headless.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "machine/shell/shell.h"
#include "temp_folder.h"

namespace test_support {

class PcTest : public ::testing::Test {
 protected:
  void boot() { pc_ = machine::boot_pc({drive_.path()}); }
  machine::Machine& machine() { return pc_->machine(); }
  machine::dos::Dos& dos() { return pc_->dos(); }
  platform::Memory& memory() { return pc_->machine().memory(); }

  // Types a key script at whatever runs and lets the machine settle; the screen after it.
  std::string type(std::string_view keys) {
    frontend::HeadlessRun run(machine());
    const auto result = run.run(keys, std::chrono::seconds(20));
    last_outcome_ = result.outcome;
    return result.screen;
  }

  // The int 21h service on the registers given, as its ROM stub's trap runs it: the caller's iret
  // frame sits on a stack in the scratch segment, and the carry flag comes back from there.
  machine::Registers dos_call(machine::Registers in) {
    constexpr std::uint16_t frame = 0xFFF0;
    if (in.ds == 0) in.ds = scratch_segment;
    if (in.es == 0) in.es = scratch_segment;
    in.ss = scratch_segment;
    in.esp = frame;
    memory().write16(scratch_segment, frame, 0x0000);
    memory().write16(scratch_segment, frame + 2, 0x0000);
    memory().write16(scratch_segment, frame + 4, 0x0202);
    EXPECT_EQ(dos().call(in), machine::TrapResult::done);
    in.eflags = memory().read16(scratch_segment, frame + 4);
    return in;
  }
  // An ASCIZ string in the scratch segment, for the calls that take a name.
  std::uint16_t put_string(std::uint16_t offset, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      memory().write8(scratch_segment, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(text[i]));
    memory().write8(scratch_segment, static_cast<std::uint16_t>(offset + text.size()), 0);
    return offset;
  }

  // The block a program of that name owns (its PSP), from the arena headers.
  std::optional<machine::dos::Mcb> program_block(std::string_view name) {
    std::optional<machine::dos::Mcb> found;
    dos().arena().walk([&](const machine::dos::Mcb& mcb) {
      if (!mcb.free() && mcb.owner == mcb.block() && mcb.name == name) found = mcb;
    });
    return found;
  }

  // Guest memory no process owns: the top of conventional memory, clear of the arena's use in
  // these tests (they leave most of it free).
  static constexpr std::uint16_t scratch_segment = 0x9000;

  TempFolder drive_{"pc"};
  std::unique_ptr<machine::Pc> pc_;
  frontend::HeadlessOutcome last_outcome_ = frontend::HeadlessOutcome::finished;
};

inline bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace test_support
