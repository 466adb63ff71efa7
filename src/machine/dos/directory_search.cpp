/*
 * Finds the next entry of a folder search by scanning the whole listing and keeping the lowest
 * name that sorts after the previous one. The search position is just that name, so nothing stays
 * open between steps and the named entry may be gone by then.
 */
#include "machine/dos/directory_search.h"

#include <tuple>

namespace machine::dos {

namespace {

constexpr FcbName dot_name = {'.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr FcbName dot_dot_name = {'.', '.', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Search order: "." then "..", then by the 11-byte name. No real name starts with a dot.
bool before(const FcbName& a, const FcbName& b) {
  // The rank is compared first: 0 for dot, 1 for dot-dot, 2 for the rest, whose bytes then decide.
  const int rank_a = a[0] != '.' ? 2 : a[1] == '.' ? 1 : 0;
  const int rank_b = b[0] != '.' ? 2 : b[1] == '.' ? 1 : 0;
  return std::tie(rank_a, a) < std::tie(rank_b, b);
}

}  // namespace

bool search_admits(std::uint8_t search_attributes, std::uint8_t entry_attributes) {
  if (search_attributes == attribute::volume) return false;
  const std::uint8_t selective = attribute::hidden | attribute::system | attribute::directory;
  // Leaves the selective bits the entry has and the search did not ask for; a directory fails a
  // search for hidden entries alone.
  return (entry_attributes & selective & ~search_attributes) == 0;
}

std::optional<FoundEntry> next_entry(const Drive& drive, const std::filesystem::path& folder,
                                     std::span<const std::string> components, const FcbName& pattern,
                                     std::uint8_t search_attributes, const std::optional<FcbName>& after) {
  std::optional<FoundEntry> best;
  // After B, a listing of D, A, C first takes D, rejects A, then replaces D with C.
  const auto consider = [&](const FcbName& name, const std::filesystem::path& path, bool directory) {
    if (after && !before(*after, name)) return;
    if (best && !before(name, best->name)) return;
    if (!fcb_matches(pattern, name)) return;
    if (!search_admits(search_attributes, directory ? attribute::directory : 0)) return;
    best = FoundEntry{name, {}, path};
  };
  if (!components.empty()) {
    consider(dot_name, folder, true);
    consider(dot_dot_name, folder.parent_path(), true);
  }
  for (const HostEntry& entry : drive.list(folder)) consider(entry.name, entry.path, entry.directory);
  if (!best) return std::nullopt;
  // Only the chosen entry is looked at closer: a step costs one listing and one stat.
  const auto info = entry_info(best->path);
  // If the lookup fails, the entry is still returned, with its info left at the defaults.
  if (info.ok()) best->info = *info;
  return best;
}

}  // namespace machine::dos
