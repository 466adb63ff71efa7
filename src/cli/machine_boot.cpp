/*
 * Boots the PC, then attaches the tool's traps and an execution record to its machine. An
 * exception derived from std::exception on the way ends up in `error_`, so `ok` must be checked
 * before `machine` or `current_process`, which use the PC without a test.
 */
#include "cli/machine_boot.h"

#include <exception>

#include "disasm/instruction_length.h"
#include "machine/execution_record.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "tool_host/tool_traps.h"

namespace cli {

// Members are destroyed last to first, so the record, built on the PC's memory, goes before the PC
// does.
struct MachineBoot::Parts {
  std::unique_ptr<machine::Pc> pc;
  std::unique_ptr<machine::ExecutionRecord> record;
};

MachineBoot::MachineBoot(const std::filesystem::path& drive, bool interactive)
    : parts_(std::make_unique<Parts>()) {
  machine::PcOptions options;
  options.drive_folder = drive;
  options.machine.deterministic = !interactive;
  if (interactive) options.machine.slice_instructions = machine::MachineOptions::interactive_slice_instructions;
  try {
    parts_->pc = machine::boot_pc(options);
    interrupted_program_ = tool_host::serve_tool_traps(parts_->pc->machine());
    // Always there, so recording can be switched on at any moment.
    parts_->record = std::make_unique<machine::ExecutionRecord>(parts_->pc->machine().memory(),
                                                                disasm::instruction_length);
    parts_->pc->machine().set_execution_record(parts_->record.get());
  } catch (const std::exception& e) {
    error_ = e.what();
  }
  if (error_.empty() && !parts_->pc) error_ = "the machine could not be started";
}

// Defined here because the unique_ptr needs the complete `Parts` to delete it.
MachineBoot::~MachineBoot() = default;

machine::Machine& MachineBoot::machine() { return parts_->pc->machine(); }

std::uint16_t MachineBoot::current_process() const { return parts_->pc->dos().current_psp(); }

}  // namespace cli
