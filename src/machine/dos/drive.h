#pragma once
// Drive C: on a host folder. Maps DOS names to host paths inside the folder and keeps the current
// directory. Host names are matched without regard to case, so the folder may hold "Demo.com";
// host entries DOS cannot name (not 8.3, not a plain file or folder, or a link that leads out of
// the folder) do not exist for DOS. Every path handed out is canonical and inside the folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_name.h"
#include "machine/dos/or_error.h"

namespace machine::dos {

inline constexpr std::uint8_t drive_c_number = 2;  // 0 = A:, as 19h counts

enum class EntryKind : std::uint8_t { missing, file, directory, device };

// A host entry as DOS sees it.
struct HostEntry {
  FcbName name{};
  std::filesystem::path path;  // canonical, inside the folder
  bool directory = false;
};

// Where a DOS name lands.
struct Located {
  EntryKind kind = EntryKind::missing;
  DosPath dos;                   // the name made absolute
  std::filesystem::path path;    // an entry's canonical path; for a missing one, where to make it
  std::filesystem::path folder;  // the canonical folder that holds it (the root for the root)
};

// What a directory search looks for: its folder (from the root) and its pattern.
struct SearchKey {
  std::vector<std::string> directory;
  FcbName pattern{};
  bool operator==(const SearchKey&) const = default;
};

struct DriveSpace {
  std::uint64_t total_bytes = 0;
  std::uint64_t free_bytes = 0;
};

class Drive {
 public:
  explicit Drive(const std::filesystem::path& folder);

  const std::filesystem::path& root() const { return root_; }

  // A DOS name relative to the current directory. path_not_found when a directory on the way is
  // missing or badly named (or when the name ends in a separator and is no folder); a name that
  // is valid but absent comes back as EntryKind::missing.
  OrError<Located> locate(std::string_view dos_name) const;
  OrError<Located> locate(const DosPath& path) const;
  // The host folder of an absolute DOS directory.
  OrError<std::filesystem::path> folder_of(std::span<const std::string> components) const;
  // What DOS sees in a host folder, in no particular order; of host names that differ only in
  // case, the first in byte order.
  std::vector<HostEntry> list(const std::filesystem::path& folder) const;

  std::span<const std::string> current_directory() const { return current_; }
  // "DIR\SUB" as 47h returns it; empty at the root.
  std::string current_directory_text() const { return join_components(current_); }
  DosError change_directory(std::string_view dos_name);

  // Whether a canonical host path lies in the folder (the folder itself included).
  bool inside(const std::filesystem::path& canonical) const;

  DriveSpace space() const;

  // A search's state must fit in the few bytes a program keeps for it (the DTA, an FCB), as DOS
  // keeps a directory's cluster number there: a small number stands for folder and pattern.
  std::uint16_t search_number(const SearchKey& key);
  const SearchKey* search_key(std::uint16_t number) const;

 private:
  std::optional<HostEntry> find(const std::filesystem::path& folder, const std::string& name) const;

  std::filesystem::path root_;
  bool usable_ = false;
  std::vector<std::string> current_;
  std::vector<SearchKey> searches_;
};

}  // namespace machine::dos
