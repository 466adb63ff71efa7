/*
 * Finds the host entry behind a DOS name by walking down from the root folder one component at a
 * time. At each level list reads the host folder, drops what DOS may not see and resolves links,
 * and find picks the entry with the same 11-byte form. locate builds on this walk, and
 * change_directory stores a new current directory only after locate has found it. Listings are not
 * cached, so host changes show at the next lookup; the current directory and the search keys are
 * the state that later calls depend on.
 */
#include "machine/dos/drive.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <map>

namespace machine::dos {

namespace fs = std::filesystem;

// A missing folder does not throw. The drive is marked unusable, lookups then answer
// path_not_found, and root() still has an absolute path to show.
Drive::Drive(const fs::path& folder) {
  std::error_code ec;
  root_ = fs::canonical(folder, ec);
  usable_ = !ec && fs::is_directory(root_, ec);
  if (!usable_) root_ = fs::absolute(folder, ec).lexically_normal();
}

// Compares whole path components, so with the root /srv/dos the path /srv/dos2 is outside although
// its text starts the same. The argument must be canonical already, since ".." and links are not
// resolved here.
bool Drive::inside(const fs::path& canonical) const {
  const auto [at_root, at_path] = std::mismatch(root_.begin(), root_.end(), canonical.begin(), canonical.end());
  return at_root == root_.end();
}

std::vector<HostEntry> Drive::list(const fs::path& folder) const {
  std::map<FcbName, std::pair<std::string, HostEntry>> seen;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, and an error midway ends the list with
  // what was found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string host_name = it->path().filename().string();
    const auto name = to_fcb_name(host_name);
    // The way back must give the same name. A host name "DEMO." passes as 8.3 but returns as
    // "DEMO", so it is left out.
    if (!name || from_fcb_name(*name) != upper(host_name)) continue;

    // This path is canonical only if the folder passed in was.
    HostEntry entry{*name, it->path(), false};
    std::error_code type_ec;
    // Does not follow links, so a link can be recognised and its target checked below.
    fs::file_status status = it->symlink_status(type_ec);
    if (type_ec) continue;
    if (fs::is_symlink(status)) {
      // A link counts as what it leads to, and only while that lies in the folder.
      entry.path = fs::canonical(it->path(), type_ec);
      if (type_ec || !inside(entry.path)) continue;
      status = fs::status(entry.path, type_ec);
      if (type_ec) continue;
    }
    // Pipes, sockets and device nodes would block or misbehave as DOS files.
    if (!fs::is_regular_file(status) && !fs::is_directory(status)) continue;
    entry.directory = fs::is_directory(status);

    auto [slot, fresh] = seen.try_emplace(*name, host_name, entry);
    // The host returns entries in no fixed order, so the choice rests on the names: "DEMO.COM"
    // wins over "Demo.com" because E sorts before e.
    if (!fresh && host_name < slot->second.first) slot->second = {host_name, entry};
  }
  std::vector<HostEntry> entries;
  entries.reserve(seen.size());
  for (auto& [name, found] : seen) entries.push_back(std::move(found.second));
  return entries;
}

std::optional<HostEntry> Drive::find(const fs::path& folder, const std::string& name) const {
  const auto wanted = to_fcb_name(name);
  if (!wanted) return std::nullopt;
  for (auto& entry : list(folder))
    if (entry.name == *wanted) return std::move(entry);
  return std::nullopt;
}

// No components gives the root itself. Looking up each level through find applies the case rule
// and the link check to directories on the way too.
OrError<fs::path> Drive::folder_of(std::span<const std::string> components) const {
  if (!usable_) return DosError::path_not_found;
  fs::path folder = root_;
  for (const auto& component : components) {
    const auto entry = find(folder, component);
    if (!entry || !entry->directory) return DosError::path_not_found;
    folder = entry->path;
  }
  return folder;
}

OrError<Located> Drive::locate(std::string_view dos_name) const {
  return locate(normalise(dos_name, current_));
}

OrError<Located> Drive::locate(const DosPath& path) const {
  if (!path.ok()) return path.error;
  Located located;
  located.dos = path;
  if (path.device != Device::none) {
    located.kind = EntryKind::device;
    return located;
  }
  // The root has no last component, and the subtraction below would wrap around on an empty list.
  if (path.components.empty()) {
    if (!usable_) return DosError::path_not_found;
    located.kind = EntryKind::directory;
    located.path = located.folder = root_;
    return located;
  }
  const auto parents = std::span(path.components).first(path.components.size() - 1);
  auto folder = folder_of(parents);
  if (!folder.ok()) return folder.error();
  located.folder = *folder;
  const std::string& last = path.components.back();
  // A pattern is not looked up: its kind stays missing, and the folder tells a search where to
  // look.
  if (path.wildcards) {
    located.path = located.folder / last;
    return located;
  }
  if (const auto entry = find(located.folder, last)) {
    located.kind = entry->directory ? EntryKind::directory : EntryKind::file;
    located.path = entry->path;
  } else {
    // Made new, a name takes DOS's upper case.
    located.path = located.folder / last;
  }
  // "FILE.TXT\" fails here although the file exists, and so does a missing name with a trailing
  // separator.
  if (path.names_directory && located.kind != EntryKind::directory) return DosError::path_not_found;
  return located;
}

DosError Drive::change_directory(std::string_view dos_name) {
  const DosPath path = normalise(dos_name, current_);
  if (!path.ok() || path.device != Device::none || path.wildcards) return DosError::path_not_found;
  const auto located = locate(path);
  if (!located.ok() || located->kind != EntryKind::directory) return DosError::path_not_found;
  // Five names of 12 characters join to 60 + 4 = 64 bytes, one too many. The current directory has
  // not been touched yet, so a refusal leaves it as it was.
  if (join_components(path.components).size() > max_directory_bytes) return DosError::path_not_found;
  current_ = path.components;
  return DosError::none;
}

std::uint16_t Drive::search_number(const SearchKey& key) {
  const auto known = std::find(searches_.begin(), searches_.end(), key);
  if (known != searches_.end()) return static_cast<std::uint16_t>(known - searches_.begin());
  // Distinct folder-and-pattern pairs are few; should a program make 64K of them, the oldest
  // numbers start over and a search that old ends early.
  if (searches_.size() > 0xFFFF) searches_.clear();
  searches_.push_back(key);
  // The list holds at most 65,536 keys, so the highest index, 65,535, still fits.
  return static_cast<std::uint16_t>(searches_.size() - 1);
}

// The pointer leads into the list, and search_number may move or clear that; use it before the
// next such call. An unknown number gives null.
const SearchKey* Drive::search_key(std::uint16_t number) const {
  return number < searches_.size() ? &searches_[number] : nullptr;
}

DriveSpace Drive::space() const {
  struct statvfs info {};
  if (!usable_ || ::statvfs(root_.c_str(), &info) != 0) return {};
  // statvfs counts both in units of f_frsize, and f_bavail leaves out blocks reserved for
  // privileged users. Widening comes before the multiplication so that large disks do not
  // overflow.
  return {std::uint64_t{info.f_blocks} * info.f_frsize, std::uint64_t{info.f_bavail} * info.f_frsize};
}

}  // namespace machine::dos
