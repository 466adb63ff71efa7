#pragma once
// Walking a folder as DOS's directory searches do (4Eh/4Fh, the FCB searches, FCB delete and
// rename): entries in a fixed order, "." and ".." first in a subdirectory, each search step
// picking the first entry after the one it gave last. The host keeps no order of its own, and
// deleting entries during a walk (DEL *.*) must not make it skip any.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "machine/dos/drive.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

struct FoundEntry {
  FcbName name{};
  EntryInfo info{};
  std::filesystem::path path;  // the host entry (for "." and "..", the folder they stand for)
};

// Hidden, system and directory entries show only when the search asks for them; read-only and
// archive never keep an entry out. A search for the volume label alone finds none (the drive has
// no label).
bool search_admits(std::uint8_t search_attributes, std::uint8_t entry_attributes);

// The first entry after `after` (nothing: from the start) that matches pattern and attributes.
// `components` is the folder's DOS name from the root: the root has no "." and "..".
std::optional<FoundEntry> next_entry(const Drive& drive, const std::filesystem::path& folder,
                                     std::span<const std::string> components, const FcbName& pattern,
                                     std::uint8_t search_attributes, const std::optional<FcbName>& after);

}  // namespace machine::dos
