#pragma once
// The host side of DOS files: opening inside the drive folder without following links, reads and
// writes at a position, the attributes and the date and time DOS shows for a host entry, and the
// DOS errors that host failures become.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>

#include "machine/dos/file_table.h"
#include "machine/dos/or_error.h"

namespace machine::dos {

namespace attribute {
inline constexpr std::uint8_t read_only = 0x01;
inline constexpr std::uint8_t hidden = 0x02;
inline constexpr std::uint8_t system = 0x04;
inline constexpr std::uint8_t volume = 0x08;
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t archive = 0x20;
}  // namespace attribute

// A date and time in the packed form of directory entries: time = h<<11 | m<<5 | s/2,
// date = (year-1980)<<9 | month<<5 | day.
struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  bool operator==(const DosStamp&) const = default;
};
DosStamp dos_stamp(std::time_t when);
std::time_t host_time(DosStamp stamp);

// What a directory entry tells about a host file or folder.
struct EntryInfo {
  std::uint8_t attributes = 0;
  std::uint32_t size_bytes = 0;
  DosStamp stamp{};
};
OrError<EntryInfo> entry_info(const std::filesystem::path& path);
OrError<EntryInfo> entry_info(int fd);

// The host's errno as the DOS error a program expects for it.
DosError dos_error_from_errno(int error);

enum class Creation : std::uint8_t { open, create_or_truncate, create_new };
// Opens a path inside the folder (canonical, or a canonical folder and a new name). A link in its
// place is refused, never followed.
OrError<HostFile> open_host(const std::filesystem::path& path, Access access, Creation creation);

// Reads or writes at a byte position, all of it unless the file ends or the disk fills up; the
// count is what was done. A write never goes past 4 GiB - 1, where DOS's file pointer ends.
std::uint32_t read_at(int fd, std::uint32_t position_bytes, std::span<std::uint8_t> bytes);
std::uint32_t write_at(int fd, std::uint32_t position_bytes, std::span<const std::uint8_t> bytes);
// Cuts or extends a file to a length (a write of zero bytes, 40h with CX = 0).
bool set_length(int fd, std::uint32_t length_bytes);

// DOS has no read-only folders, so a host folder that cannot be written to refuses new entries
// with access_denied; the mode bits decide, also for a user the host would let through.
bool host_writable(const std::filesystem::path& path);
DosError set_read_only(const std::filesystem::path& path, bool read_only);

}  // namespace machine::dos
