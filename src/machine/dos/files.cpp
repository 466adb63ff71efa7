// The handle calls: create, open, close, read, write, seek, duplicate, date and time. A handle
// leads to an entry of the system's file table, which holds the host file and DOS's file pointer.
#include <sys/stat.h>

#include <ctime>

#include "machine/dos/console_io.h"
#include "machine/dos/drive.h"
#include "machine/dos/file_layer.h"
#include "machine/dos/guest_text.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

namespace {

// `open` looks at these three bits and at bit 7 of the mode, and ignores the bits between. Mode
// A0h, for example, opens for reading and keeps the file from children.
constexpr std::uint8_t open_access_mask = 0x07;
constexpr std::uint8_t open_no_inherit = 0x80;

// AX is set on success only; an error travels in the Result.
Result handle_result(Registers& regs, const OrError<std::uint16_t>& handle) {
  if (!handle.ok()) return Result::fail(handle.error());
  regs.set_ax(*handle);
  return Result::ok();
}

// 3Ch, 5Bh: a new or emptied file, open for reading and writing whatever attributes it gets.
Result create_file(Dos& dos, Registers& regs, Creation creation) {
  const std::uint8_t attributes = regs.cl();
  // Refused before the name is even looked up, so a bad attribute byte can't empty an existing
  // file.
  if ((attributes & (attribute::directory | attribute::volume)) != 0) return Result::fail(DosError::access_denied);
  const auto located = dos.drive().locate(name_at_ds_dx(dos.memory(), regs));
  // Whatever went wrong in the lookup, a create reports path_not_found, while `open` below passes
  // the lookup's own error on.
  if (!located.ok()) return Result::fail(DosError::path_not_found);
  OpenFile file;
  switch (located->kind) {
    case EntryKind::device:
      file.device = located->dos.device;
      return handle_result(regs, dos.files().open_handle(dos.memory(), dos.current_psp(), std::move(file)));
    case EntryKind::directory:
      return Result::fail(DosError::access_denied);
    case EntryKind::file:
      if (creation == Creation::create_new) return Result::fail(DosError::file_exists);
      // The mode bits must be tested before open_host, since that call truncates the file as it
      // opens it.
      if (!host_writable(located->path)) return Result::fail(DosError::access_denied);
      break;
    case EntryKind::missing:
      // A pattern is good for searching but can't name a new file.
      if (located->dos.wildcards) return Result::fail(DosError::path_not_found);
      if (!host_writable(located->folder)) return Result::fail(DosError::access_denied);
      break;
  }
  auto host = open_host(located->path, Access::read_write, creation);
  if (!host.ok()) return Result::fail(host.error());
  // Done after the open, because the host checks permissions only when a file is opened. This
  // descriptor keeps its write access, while later opens for writing are refused by host_writable.
  if ((attributes & attribute::read_only) != 0) set_read_only(located->path, true);
  file.host = std::move(*host);
  return handle_result(regs, dos.files().open_handle(dos.memory(), dos.current_psp(), std::move(file)));
}

Result create(Dos& dos, Registers& regs) { return create_file(dos, regs, Creation::create_or_truncate); }
Result create_new(Dos& dos, Registers& regs) { return create_file(dos, regs, Creation::create_new); }

Result open(Dos& dos, Registers& regs) {
  const std::uint8_t mode = regs.al();
  const std::uint8_t access = mode & open_access_mask;
  // Three bits can hold 0 to 7, but Access ends at 2. The test makes the cast below valid.
  if (access > static_cast<std::uint8_t>(Access::read_write)) return Result::fail(DosError::invalid_access);
  const auto located = dos.drive().locate(name_at_ds_dx(dos.memory(), regs));
  if (!located.ok()) return Result::fail(located.error());
  OpenFile file;
  file.access = static_cast<Access>(access);
  file.inheritable = (mode & open_no_inherit) == 0;
  switch (located->kind) {
    case EntryKind::device:
      file.device = located->dos.device;
      return handle_result(regs, dos.files().open_handle(dos.memory(), dos.current_psp(), std::move(file)));
    case EntryKind::directory: return Result::fail(DosError::access_denied);
    case EntryKind::missing: return Result::fail(DosError::file_not_found);
    case EntryKind::file: break;
  }
  // Only an open that can write needs this, so a read-only file still opens for reading. Access 1
  // or 2 on it gives access_denied even where the host would allow it.
  if (file.can_write() && !host_writable(located->path)) return Result::fail(DosError::access_denied);
  auto host = open_host(located->path, file.access, Creation::open);
  if (!host.ok()) return Result::fail(host.error());
  file.host = std::move(*host);
  return handle_result(regs, dos.files().open_handle(dos.memory(), dos.current_psp(), std::move(file)));
}

Result close(Dos& dos, Registers& regs) {
  const DosError error = dos.files().close(dos.memory(), dos.current_psp(), regs.bx());
  return error == DosError::none ? Result::ok() : Result::fail(error);
}

// Raw reads from CON hand out the keys already typed, at least one: no editing, no echo.
Result read_raw_console(Dos& dos, Registers& regs) {
  ConsoleDevice& console = dos.console();
  std::uint16_t count = 0;
  // Stops at CX characters or when no key is left, whichever comes first: with CX = 10 and three
  // keys typed, AX becomes 3.
  while (count < regs.cx()) {
    const auto c = console.take_char();
    if (!c) break;
    dos.memory().write8(regs.ds, static_cast<std::uint16_t>(regs.dx() + count), *c);
    ++count;
  }
  // No key yet although some were asked for: the call waits, since AX = 0 would look like the end
  // of the input. A request for zero bytes returns at once.
  if (count == 0 && regs.cx() != 0) return Result::wait();
  regs.set_ax(count);
  return Result::ok();
}

Result read(Dos& dos, Registers& regs) {
  OpenFile* file = file_of_handle(dos, regs.bx());
  if (file == nullptr) return Result::fail(DosError::invalid_handle);
  if (!file->can_read()) return Result::fail(DosError::access_denied);
  switch (file->device) {
    case Device::con: return file->raw ? read_raw_console(dos, regs) : console_read(dos, regs);
    case Device::nul:
    case Device::aux:
    case Device::prn: regs.set_ax(0); return Result::ok();  // nothing ever comes in
    case Device::none: break;
  }
  // CX limits the buffer to 65535 bytes, so the count read fits in AX without loss.
  std::vector<std::uint8_t> data(regs.cx());
  const std::uint32_t got = read_at(file->host.fd(), file->position_bytes, data);
  // Only the bytes read are copied; after a short read the rest of the program's buffer keeps its
  // contents.
  dos.memory().write_block({regs.ds, regs.dx()}, std::span(data).first(got));
  // The position lies in the shared entry, so a read through one handle moves all its duplicates
  // too. At the end of the file `got` is 0 and the call still succeeds, which is how a program
  // sees the end.
  file->position_bytes += got;
  regs.set_ax(static_cast<std::uint16_t>(got));
  return Result::ok();
}

Result write(Dos& dos, Registers& regs) {
  OpenFile* file = file_of_handle(dos, regs.bx());
  if (file == nullptr) return Result::fail(DosError::invalid_handle);
  if (!file->can_write()) return Result::fail(DosError::access_denied);
  const auto data = read_guest(dos.memory(), {regs.ds, regs.dx()}, regs.cx());
  switch (file->device) {
    case Device::con:
      for (const std::uint8_t byte : data) console_write_byte(dos, byte);
      // CON has shown its bytes by now and shares only the reply with the other devices.
      [[fallthrough]];
    case Device::nul:
    case Device::aux:
    case Device::prn: regs.set_ax(regs.cx()); return Result::ok();  // a device takes everything
    case Device::none: break;
  }
  file->written = true;
  // With the pointer at 100, a file of 300 bytes is cut to 100; with it at 500, the same file
  // grows to 500. This has to branch off before write_at, which would do nothing for an empty
  // block.
  if (data.empty()) {
    // A write of nothing sets the file's length to the file pointer, cutting or extending it.
    if (!set_length(file->host.fd(), file->position_bytes)) return Result::fail(DosError::access_denied);
    regs.set_ax(0);
    return Result::ok();
  }
  // A full disk is no error here: the call succeeds with AX below CX, and the program has to
  // compare the two.
  const std::uint32_t put = write_at(file->host.fd(), file->position_bytes, data);
  file->position_bytes += put;
  regs.set_ax(static_cast<std::uint16_t>(put));
  return Result::ok();
}

Result seek(Dos& dos, Registers& regs) {
  OpenFile* file = file_of_handle(dos, regs.bx());
  if (file == nullptr) return Result::fail(DosError::invalid_handle);
  // CX:DX is taken as unsigned, yet negative distances work because the sum wraps at 32 bits. From
  // the end of a 1000-byte file, FFFFFFF6h (-10) gives 990.
  const std::uint32_t distance = std::uint32_t{regs.cx()} << 16 | regs.dx();
  std::uint32_t base = 0;
  switch (regs.al()) {
    case 0: break;
    case 1: base = file->position_bytes; break;
    case 2: {
      if (file->device != Device::none) break;
      // The size is asked of the host each time, so growth through other handles is counted.
      // entry_info caps it at FFFFFFFFh, which fits the base.
      const auto info = entry_info(file->host.fd());
      if (!info.ok()) return Result::fail(info.error());
      base = info->size_bytes;
      break;
    }
    default: return Result::fail(DosError::invalid_function);
  }
  // The pointer is 32 bits and wraps, as DOS's does: a point before the start reads nothing.
  const std::uint32_t position = file->device != Device::none ? 0 : base + distance;
  file->position_bytes = position;
  regs.set_dx(static_cast<std::uint16_t>(position >> 16));
  regs.set_ax(static_cast<std::uint16_t>(position));
  return Result::ok();
}

Result duplicate(Dos& dos, Registers& regs) {
  return handle_result(regs, dos.files().duplicate(dos.memory(), dos.current_psp(), regs.bx()));
}

Result force_duplicate(Dos& dos, Registers& regs) {
  // BX is the handle to copy and CX the one to redirect. Success returns no handle, as the program
  // chose the number itself.
  const DosError error = dos.files().force_duplicate(dos.memory(), dos.current_psp(), regs.bx(), regs.cx());
  return error == DosError::none ? Result::ok() : Result::fail(error);
}

Result date_time(Dos& dos, Registers& regs) {
  OpenFile* file = file_of_handle(dos, regs.bx());
  if (file == nullptr) return Result::fail(DosError::invalid_handle);
  switch (regs.al()) {
    case 0: {
      // A device has no stored date, so it shows the current time. A file whose entry can't be
      // read shows a zero stamp, not an error.
      const DosStamp stamp = file->device != Device::none ? dos_stamp(std::time(nullptr)) : [&] {
        const auto info = entry_info(file->host.fd());
        return info.ok() ? info->stamp : DosStamp{};
      }();
      regs.set_cx(stamp.time);
      regs.set_dx(stamp.date);
      return Result::ok();
    }
    case 1: {
      // Setting a device's date is accepted and has no effect.
      if (file->device != Device::none) return Result::ok();
      // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
      // modification time, the one that entry_info reads back. DOS keeps seconds in steps of two,
      // so the new time is always on an even second.
      const std::timespec times[2] = {{0, UTIME_OMIT}, {host_time({regs.cx(), regs.dx()}), 0}};
      if (::futimens(file->host.fd(), times) != 0) return Result::fail(DosError::access_denied);
      return Result::ok();
    }
    default: return Result::fail(DosError::invalid_function);
  }
}

}  // namespace

// The index is the DOS function number. In this namespace plain `open`, `close`, `read` and
// `write` mean the handlers above; host calls need the leading `::`, as with futimens.
void add_file_functions(FunctionTable& table) {
  table[0x3C] = create;
  table[0x3D] = open;
  table[0x3E] = close;
  table[0x3F] = read;
  table[0x40] = write;
  table[0x42] = seek;
  table[0x45] = duplicate;
  table[0x46] = force_duplicate;
  table[0x57] = date_time;
  table[0x5B] = create_new;
  add_ioctl_functions(table);
  add_entry_functions(table);
}

}  // namespace machine::dos
