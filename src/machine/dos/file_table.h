#pragma once
// The open files of the whole system, and each process's handles to them. As on DOS, a handle is
// an index into the job file table that the PSP points at (count at 32h, far pointer at 34h, by
// default the 20 bytes at 18h); each byte there is an index into the system's table, FFh for a
// closed handle. Handles that dup, force-dup or inheritance made share one entry, and so its
// position; the entry closes when its last handle does.
#include <array>
#include <cstdint>
#include <optional>

#include "machine/dos/dos_name.h"
#include "machine/dos/host_file.h"
#include "machine/dos/or_error.h"
#include "platform/memory.h"

namespace machine::dos {

enum class Access : std::uint8_t { read = 0, write = 1, read_write = 2 };

struct OpenFile {
  HostFile host;                     // closed for a device
  Device device = Device::none;
  Access access = Access::read_write;
  std::uint32_t position_bytes = 0;  // DOS's file pointer: 32 bits, kept here so dups share it
  bool written = false;              // 4400h reports a file clean until its first write
  bool inheritable = true;           // open mode bit 7 keeps a file from a child
  bool raw = false;                  // 4401h: a device read without line editing
  std::uint16_t users = 0;           // handles of all processes that lead here; 0 = free entry

  bool can_read() const { return access != Access::write; }
  bool can_write() const { return access != Access::read; }
};

class FileTable {
 public:
  // Entries of the system's table: what FILES= sets on DOS. Each handle of each process takes one
  // unless it shares it.
  static constexpr std::size_t max_open_files = 64;

  FileTable() = default;
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // A new open file under a new handle of `psp`: too_many_open_files when the process has no free
  // handle or the system no free entry (the file is closed again then).
  OrError<std::uint16_t> open_handle(platform::Memory& memory, std::uint16_t psp, OpenFile file);
  // The open file behind a handle of `psp`; nullptr for a handle that is closed or out of range.
  OpenFile* file_of(const platform::Memory& memory, std::uint16_t psp, std::uint16_t handle);
  DosError close(platform::Memory& memory, std::uint16_t psp, std::uint16_t handle);
  // 45h: a second handle to the same open file.
  OrError<std::uint16_t> duplicate(platform::Memory& memory, std::uint16_t psp, std::uint16_t handle);
  // 46h: `to` leads where `handle` does, closing what `to` had open first.
  DosError force_duplicate(platform::Memory& memory, std::uint16_t psp, std::uint16_t handle, std::uint16_t to);

  // The first process: handles 0-2 on CON, 3 on AUX, 4 on PRN.
  void open_standard_handles(platform::Memory& memory, std::uint16_t psp);
  // A child gets its parent's handles (those opened without bit 7), each file one user more.
  void inherit_handles(platform::Memory& memory, std::uint16_t parent, std::uint16_t child);
  // A process ends: every handle it still has is closed.
  void close_all_of(platform::Memory& memory, std::uint16_t psp);

  // Entries in use, for checks that nothing leaked.
  std::size_t open_count() const;

 private:
  struct JobTable {
    platform::FarAddress at{};
    std::uint16_t count = 0;
  };
  static JobTable job_table(const platform::Memory& memory, std::uint16_t psp);
  std::optional<std::uint8_t> entry_of(const platform::Memory& memory, std::uint16_t psp, std::uint16_t handle) const;
  std::optional<std::uint16_t> free_handle(const platform::Memory& memory, std::uint16_t psp) const;
  std::optional<std::uint8_t> add(OpenFile file);
  void release(std::uint8_t entry);

  std::array<OpenFile, max_open_files> entries_{};
};

}  // namespace machine::dos
