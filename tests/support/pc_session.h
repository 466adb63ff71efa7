#pragma once
// A whole PC for end-to-end sessions: BIOS, DOS on a drive folder of its own (so the swap file
// and anything else the tool writes land where the test can look), the command prompt, and the
// tool's traps. Keys are typed as the headless run types them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "frontend/headless.h"
#include "machine/pc.h"
#include "temp_folder.h"
#include "tool_host/tool_traps.h"

namespace test_support {

class PcSession {
 public:
  PcSession() {
    machine::PcOptions options;
    options.drive_folder = drive_.path();
    pc_ = machine::boot_pc(options);
    interrupted_ = tool_host::serve_tool_traps(pc_->machine());
  }
  PcSession(const PcSession&) = delete;
  PcSession& operator=(const PcSession&) = delete;

  // Types a key script and runs until the machine has waited for input for a second of machine
  // time; the screen is then what the run left. {Snapshot}s land in the drive folder.
  frontend::HeadlessResult type(std::string_view script) {
    frontend::HeadlessRun run(pc_->machine(), {drive_.path(), interrupted_});
    frontend::HeadlessResult result = run.run(script, std::chrono::seconds(60));
    EXPECT_EQ(result.outcome, frontend::HeadlessOutcome::finished) << result.message << "\n"
                                                                   << result.screen;
    return result;
  }

  machine::Pc& pc() { return *pc_; }
  machine::Machine& machine() { return pc_->machine(); }
  platform::Memory& memory() { return pc_->machine().memory(); }
  const std::filesystem::path& drive() const { return drive_.path(); }
  // While a pop-up is open: the registers of the program it interrupted.
  std::optional<machine::Registers> interrupted() const { return interrupted_(); }

 private:
  TempFolder drive_{"resident"};  // declared first: the machine goes before its drive
  std::unique_ptr<machine::Pc> pc_;
  machine::InterruptedProgramQuery interrupted_;
};

}  // namespace test_support
