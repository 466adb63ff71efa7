#pragma once
// Memory snapshots: the whole memory of the machine (1 MiB + 64 KiB), raw, in a file of the drive
// folder, so the batch commands and DOS programs can look at the state of a moment.
#include <filesystem>
#include <optional>
#include <string>

#include "machine/memory.h"

namespace frontend {

inline constexpr int max_snapshots = 10000;  // SNAP0000.BIN .. SNAP9999.BIN

struct SnapshotResult {
  std::optional<std::filesystem::path> written;  // the file, when it was written
  std::string error;                             // otherwise why not
};

// Writes SNAPnnnn.BIN with the lowest number not yet taken in `folder`.
SnapshotResult write_snapshot(const machine::Memory& memory, const std::filesystem::path& folder);

}  // namespace frontend
