/*
 * Keeps two levels in step: one byte per handle in guest memory, and an array of system entries,
 * each with a count of the handles that lead to it. A handle is resolved by finding the process's
 * job table, reading its byte and checking the entry that byte names. Whatever gives or takes a
 * handle must change both the byte and the `users` count, or an entry leaks or closes too early.
 * The table's address and size are read from the PSP again in each call, so nothing here goes
 * stale when a program moves or resizes it.
 */
#include "machine/dos/file_table.h"

#include <algorithm>

#include "machine/dos/psp.h"

namespace machine::dos {

namespace {

// The sum is cut to 16 bits, so a table near the end of its segment wraps as guest addressing
// does: offset FFFEh and handle 3 give 0001h.
platform::FarAddress slot(platform::FarAddress table, std::uint16_t handle) {
  return {table.segment, static_cast<std::uint16_t>(table.offset + handle)};
}

}  // namespace

FileTable::JobTable FileTable::job_table(const platform::Memory& memory, std::uint16_t psp) {
  // Segment 0 is the vector table, never a PSP: a call made before any process exists has no
  // handles, rather than handles written over interrupt vectors.
  if (psp == 0) return {};
  return {psp::read_far(memory, psp, psp::handle_pointer), memory.read16(psp, psp::handle_count)};
}

std::optional<std::uint8_t> FileTable::entry_of(const platform::Memory& memory, std::uint16_t psp,
                                                std::uint16_t handle) const {
  const JobTable table = job_table(memory, psp);
  if (handle >= table.count) return std::nullopt;
  const std::uint8_t entry = memory.read8(slot(table.at, handle));
  // The byte is guest memory and may hold anything. The size test also covers a closed handle, as
  // FFh is 255 and the array has 64 entries; the `users` test refuses a leftover index to an entry
  // since freed.
  if (entry >= entries_.size() || entries_[entry].users == 0) return std::nullopt;
  return entry;
}

std::optional<std::uint16_t> FileTable::free_handle(const platform::Memory& memory, std::uint16_t psp) const {
  const JobTable table = job_table(memory, psp);
  // The search runs upwards, so the lowest closed handle is given out. Programs count on this when
  // they close handle 1 and then duplicate a file to redirect their output.
  for (std::uint16_t handle = 0; handle < table.count; ++handle)
    if (memory.read8(slot(table.at, handle)) == psp::closed_handle) return handle;
  return std::nullopt;
}

std::optional<std::uint8_t> FileTable::add(OpenFile file) {
  const auto free = std::find_if(entries_.begin(), entries_.end(), [](const OpenFile& f) { return f.users == 0; });
  if (free == entries_.end()) return std::nullopt;
  *free = std::move(file);
  // Set after the move, so the count starts at one whatever the caller's OpenFile held.
  free->users = 1;
  return static_cast<std::uint8_t>(free - entries_.begin());
}

void FileTable::release(std::uint8_t entry) {
  OpenFile& file = entries_[entry];
  // Assigning an empty OpenFile closes the host descriptor through HostFile's move assignment, and
  // also clears the position and flags for the next user. The test for zero keeps the unsigned
  // count from wrapping.
  if (file.users > 0 && --file.users == 0) file = OpenFile{};
}

OrError<std::uint16_t> FileTable::open_handle(platform::Memory& memory, std::uint16_t psp, OpenFile file) {
  // The handle is looked for before the entry is taken, so a full job table leaves the system
  // table untouched and there is nothing to undo.
  const auto handle = free_handle(memory, psp);
  if (!handle) return DosError::too_many_open_files;
  const auto entry = add(std::move(file));
  if (!entry) return DosError::too_many_open_files;
  memory.write8(slot(job_table(memory, psp).at, *handle).linear(), *entry);
  return *handle;
}

OpenFile* FileTable::file_of(const platform::Memory& memory, std::uint16_t psp, std::uint16_t handle) {
  const auto entry = entry_of(memory, psp, handle);
  return entry ? &entries_[*entry] : nullptr;
}

DosError FileTable::close(platform::Memory& memory, std::uint16_t psp, std::uint16_t handle) {
  const auto entry = entry_of(memory, psp, handle);
  if (!entry) return DosError::invalid_handle;
  memory.write8(slot(job_table(memory, psp).at, handle).linear(), psp::closed_handle);
  release(*entry);
  return DosError::none;
}

OrError<std::uint16_t> FileTable::duplicate(platform::Memory& memory, std::uint16_t psp, std::uint16_t handle) {
  const auto entry = entry_of(memory, psp, handle);
  if (!entry) return DosError::invalid_handle;
  const auto copy = free_handle(memory, psp);
  if (!copy) return DosError::too_many_open_files;
  memory.write8(slot(job_table(memory, psp).at, *copy).linear(), *entry);
  ++entries_[*entry].users;
  return *copy;
}

DosError FileTable::force_duplicate(platform::Memory& memory, std::uint16_t psp, std::uint16_t handle, std::uint16_t to) {
  const auto entry = entry_of(memory, psp, handle);
  const JobTable table = job_table(memory, psp);
  if (!entry || to >= table.count) return DosError::invalid_handle;
  // This must come before the close below: with a single user, closing `to` would free the very
  // entry that `handle` leads to.
  if (handle == to) return DosError::none;
  // When `to` already shares the entry, its count goes from 2 to 1 and back to 2, so the file
  // stays open.
  if (entry_of(memory, psp, to)) close(memory, psp, to);
  memory.write8(slot(table.at, to).linear(), *entry);
  ++entries_[*entry].users;
  return DosError::none;
}

void FileTable::open_standard_handles(platform::Memory& memory, std::uint16_t psp) {
  const JobTable table = job_table(memory, psp);
  // The bytes are overwritten without releasing what they name, so the process must not hold open
  // files yet. Afterwards the lowest-first search hands out 0 to 4 in the order of the calls
  // below.
  for (std::uint16_t handle = 0; handle < table.count; ++handle)
    memory.write8(slot(table.at, handle).linear(), psp::closed_handle);
  const auto open_device = [&](Device device) {
    OpenFile file;
    file.device = device;
    return open_handle(memory, psp, std::move(file));
  };
  if (!open_device(Device::con).ok()) return;
  // Handles 0, 1 and 2 share one entry with three users, so a change such as raw mode made through
  // one of them shows in all three.
  duplicate(memory, psp, 0);  // stdout
  duplicate(memory, psp, 0);  // stderr
  open_device(Device::aux);
  open_device(Device::prn);
}

void FileTable::inherit_handles(platform::Memory& memory, std::uint16_t parent, std::uint16_t child) {
  const JobTable from = job_table(memory, parent);
  const JobTable to = job_table(memory, child);
  // A file keeps its handle number in the child. Each byte of the child's table is written, and
  // handles beyond its size stay with the parent: of 30 handles, a child with 20 gets at most 0 to
  // 19.
  for (std::uint16_t handle = 0; handle < to.count; ++handle) {
    std::uint8_t shared = psp::closed_handle;
    if (handle < from.count) {
      const auto entry = entry_of(memory, parent, handle);
      if (entry && entries_[*entry].inheritable) {
        shared = *entry;
        ++entries_[*entry].users;
      }
    }
    memory.write8(slot(to.at, handle).linear(), shared);
  }
}

void FileTable::close_all_of(platform::Memory& memory, std::uint16_t psp) {
  const JobTable table = job_table(memory, psp);
  // A file shared with another process only loses a user here: an inherited one with two users
  // drops to one and stays open for the parent.
  for (std::uint16_t handle = 0; handle < table.count; ++handle)
    if (entry_of(memory, psp, handle)) close(memory, psp, handle);
}

// Counts entries, not handles: the five standard handles of a first process add three.
std::size_t FileTable::open_count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const OpenFile& f) { return f.users > 0; }));
}

}  // namespace machine::dos
