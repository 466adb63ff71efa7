// Calls on directory entries by name: delete (41h), attributes (43h), rename (56h).
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/dos/drive.h"
#include "machine/dos/file_layer.h"
#include "machine/dos/guest_text.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

namespace {

constexpr std::uint8_t settable_attributes =
    attribute::read_only | attribute::hidden | attribute::system | attribute::archive;

// An existing file named at DS:DX, with DOS's errors for everything else.
OrError<Located> existing_file(Dos& dos, const std::string& name) {
  const auto located = dos.drive().locate(name);
  if (!located.ok()) return located.error();
  switch (located->kind) {
    case EntryKind::file: return located;
    case EntryKind::missing: return DosError::file_not_found;
    case EntryKind::device:
    case EntryKind::directory: break;
  }
  return DosError::access_denied;
}

Result delete_file(Dos& dos, Registers& regs) {
  const auto file = existing_file(dos, name_at_ds_dx(dos.memory(), regs));
  if (!file.ok()) return Result::fail(file.error());
  if (!host_writable(file->path) || !host_writable(file->folder)) return Result::fail(DosError::access_denied);
  if (::unlink(file->path.c_str()) != 0) return Result::fail(dos_error_from_errno(errno));
  return Result::ok();
}

Result attributes(Dos& dos, Registers& regs) {
  if (regs.al() > 1) return Result::fail(DosError::invalid_function);
  const auto located = dos.drive().locate(name_at_ds_dx(dos.memory(), regs));
  if (!located.ok()) return Result::fail(located.error());
  if (located->kind == EntryKind::missing || located->kind == EntryKind::device || located->dos.components.empty())
    return Result::fail(DosError::file_not_found);
  const auto info = entry_info(located->path);
  if (!info.ok()) return Result::fail(info.error());
  if (regs.al() == 0) {
    regs.set_cx(info->attributes);
    return Result::ok();
  }
  const std::uint16_t wanted = regs.cx();
  if ((wanted & ~settable_attributes) != 0) return Result::fail(DosError::access_denied);
  // Read-only is the one bit the host keeps (as the owner's write permission); hidden, system
  // and archive have no place on the host and are accepted without effect.
  if (located->kind == EntryKind::directory) return Result::ok();
  const DosError error = set_read_only(located->path, (wanted & attribute::read_only) != 0);
  return error == DosError::none ? Result::ok() : Result::fail(error);
}

// Whether `directory` is the current directory or holds it: renaming it would pull the current
// directory away from under every relative name.
bool holds_current(const Drive& drive, const std::vector<std::string>& directory) {
  const auto current = drive.current_directory();
  return directory.size() <= current.size() && std::equal(directory.begin(), directory.end(), current.begin());
}

Result rename(Dos& dos, Registers& regs) {
  Drive& drive = dos.drive();
  const auto from = drive.locate(name_at_ds_dx(dos.memory(), regs));
  if (!from.ok()) return Result::fail(from.error());
  if (from->kind == EntryKind::missing) return Result::fail(DosError::file_not_found);
  if (from->kind == EntryKind::device || from->dos.components.empty()) return Result::fail(DosError::access_denied);
  if (from->kind == EntryKind::directory && holds_current(drive, from->dos.components))
    return Result::fail(DosError::access_denied);

  const auto to = drive.locate(dos.memory().read_string({regs.es, regs.di()}, max_name_bytes));
  if (!to.ok()) return Result::fail(DosError::path_not_found);
  if (to->kind != EntryKind::missing || to->dos.wildcards) return Result::fail(DosError::access_denied);
  if (!host_writable(from->folder) || !host_writable(to->folder)) return Result::fail(DosError::access_denied);
  // Never over an entry the drive does not show (a link that leads out, a host-only name).
  if (::renameat2(AT_FDCWD, from->path.c_str(), AT_FDCWD, to->path.c_str(), RENAME_NOREPLACE) != 0)
    return Result::fail(DosError::access_denied);
  return Result::ok();
}

}  // namespace

void add_entry_functions(FunctionTable& table) {
  table[0x41] = delete_file;
  table[0x43] = attributes;
  table[0x56] = rename;
}

}  // namespace machine::dos
