#pragma once
// Memory snapshots: the whole memory of the machine (1 MiB + 64 KiB), raw, in a file of the drive
// folder, so the batch commands and DOS programs can look at the state of a moment; beside it a
// text file says where the program stood then (its registers), the video mode and who owned
// which memory block, so the batch commands can be pointed at the right place later.
#include <filesystem>
#include <optional>
#include <string>

#include "machine/interrupted_program.h"
#include "machine/machine.h"
#include "platform/memory.h"

namespace frontend {

inline constexpr int max_snapshots = 10000;  // SNAP0000.BIN .. SNAP9999.BIN

struct SnapshotResult {
  std::optional<std::filesystem::path> written;  // the file, when it was written
  std::string error;                             // otherwise why not
};

// Writes SNAPnnnn.BIN with the lowest number not yet taken in `folder`.
SnapshotResult write_snapshot(const platform::Memory& memory, const std::filesystem::path& folder);

// The registers a snapshot's text gives.
struct SnapshotMoment {
  machine::Registers registers;
  bool interrupted = false;  // those of the program an open pop-up interrupted, not the CPU's
};

// The text of SNAPnnnn.TXT for the snapshot `name` of `memory`.
std::string snapshot_text(platform::Memory& memory, const std::string& name, const SnapshotMoment& moment);

// F11 and {Snapshot}: SNAPnnnn.BIN and SNAPnnnn.TXT beside it, with the registers of the program
// the pop-up interrupted while one is open, else the CPU's. `written` is the .BIN.
SnapshotResult take_snapshot(machine::Machine& machine, const std::filesystem::path& folder,
                             const machine::InterruptedProgramQuery& interrupted);

// Ctrl+^: the execution record on when it was off and off when on; the message for the user.
std::string switch_recording(machine::Machine& machine);

// "snapshot written: PATH" or "snapshot failed: WHY", for the user.
std::string describe(const SnapshotResult& result);

}  // namespace frontend
