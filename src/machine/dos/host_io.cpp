/*
 * Turns host files into what DOS can express and back: sizes within 32 bits, packed local dates,
 * one read-only bit and a handful of error codes. Both forms of entry_info feed one translation,
 * so a path and an open descriptor show the same entry alike. Reads and writes take their position
 * from the caller and leave the descriptor's own offset unused, which lets the file table hold the
 * only file pointer. Failures of host calls pass through dos_error_from_errno where a DOS error is
 * returned; the transfers report a shorter count instead.
 */
#include "machine/dos/host_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace machine::dos {

namespace {

constexpr int first_year = 1980;
// The year has seven bits in a packed date, so 127 is the largest offset.
constexpr int last_year = first_year + 127;
constexpr std::uint64_t pointer_end = 0xFFFFFFFFull;  // one past the last byte a DOS file can hold

OrError<EntryInfo> info_of(const struct stat& st) {
  EntryInfo info;
  const bool directory = S_ISDIR(st.st_mode);
  if (!directory && !S_ISREG(st.st_mode)) return DosError::access_denied;
  info.attributes = directory ? attribute::directory : attribute::archive;
  // Only the owner's write bit counts: mode 0444 shows as read-only, 0644 does not.
  if ((st.st_mode & S_IWUSR) == 0) info.attributes |= attribute::read_only;
  // The cap comes before the cast, or a file of 4 GiB + 1 bytes would show a size of 1.
  info.size_bytes = directory ? 0 : static_cast<std::uint32_t>(std::min(static_cast<std::uint64_t>(st.st_size), pointer_end));
  info.stamp = dos_stamp(st.st_mtime);
  return info;
}

}  // namespace

DosStamp dos_stamp(std::time_t when) {
  std::tm t{};
  // The date is 1 January 1980, month 1 and day 1 in year 0, as a zero month or day would be no
  // valid date.
  if (::localtime_r(&when, &t) == nullptr) return {0, 1u << 5 | 1};
  const int year = t.tm_year + 1900;
  // Directory entries hold 1980-2107; a host time outside shows as the nearest end.
  if (year < first_year) return {0, 1u << 5 | 1};
  if (year > last_year) return {static_cast<std::uint16_t>(23u << 11 | 59u << 5 | 29u),
                                static_cast<std::uint16_t>(127u << 9 | 12u << 5 | 31u)};
  // 13:45:30 becomes 13<<11 | 45<<5 | 15 = 6DAFh, and 24 August 1995 becomes 15<<9 | 8<<5 | 24 =
  // 1F18h. tm_mon counts from 0 and DOS from 1, hence the addition.
  return {static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2),
          static_cast<std::uint16_t>((year - first_year) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday)};
}

std::time_t host_time(DosStamp stamp) {
  std::tm t{};
  t.tm_year = (stamp.date >> 9) + first_year - 1900;
  t.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  t.tm_mday = stamp.date & 0x1F;
  t.tm_hour = stamp.time >> 11;
  t.tm_min = (stamp.time >> 5) & 0x3F;
  t.tm_sec = (stamp.time & 0x1F) * 2;
  // Lets mktime work out whether summer time applied on that date; a fixed 0 would shift summer
  // stamps by an hour.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

OrError<EntryInfo> entry_info(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return dos_error_from_errno(errno);
  return info_of(st);
}

OrError<EntryInfo> entry_info(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return dos_error_from_errno(errno);
  return info_of(st);
}

DosError dos_error_from_errno(int error) {
  switch (error) {
    case ENOENT: return DosError::file_not_found;
    case ENOTDIR: return DosError::path_not_found;
    case EMFILE:
    case ENFILE: return DosError::too_many_open_files;
    case EEXIST: return DosError::file_exists;
    default: return DosError::access_denied;  // EACCES, EPERM, EROFS, ELOOP (a link), EISDIR, ...
  }
}

OrError<HostFile> open_host(const std::filesystem::path& path, Access access, Creation creation) {
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  switch (access) {
    case Access::read: flags |= O_RDONLY; break;
    case Access::write: flags |= O_WRONLY; break;
    case Access::read_write: flags |= O_RDWR; break;
  }
  if (creation == Creation::create_or_truncate) flags |= O_CREAT | O_TRUNC;
  // With O_EXCL the host itself refuses an existing name, so a file that appears after the
  // caller's check still gives file_exists.
  if (creation == Creation::create_new) flags |= O_CREAT | O_EXCL;
  // O_NONBLOCK keeps a pipe that appeared in place of a checked file from stalling the machine;
  // regular files ignore it.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return dos_error_from_errno(errno);
  // Takes ownership before the check below, so that the early return closes the descriptor.
  HostFile file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return DosError::access_denied;
  return file;
}

std::uint32_t read_at(int fd, std::uint32_t position_bytes, std::span<std::uint8_t> bytes) {
  std::uint32_t done = 0;
  while (done < bytes.size()) {
    // The position is widened to off_t before `done` is added, so a sum past 32 bits doesn't wrap
    // back to the start of the file. A signal may interrupt the call, and then the same part is
    // tried again.
    const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, off_t{position_bytes} + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

std::uint32_t write_at(int fd, std::uint32_t position_bytes, std::span<const std::uint8_t> bytes) {
  // At position FFFFFFF0h there is room for 15 bytes, so a write of 100 is cut to 15 and the file
  // pointer can't wrap.
  const std::size_t room = static_cast<std::size_t>(pointer_end - position_bytes);
  const std::size_t wanted = std::min(bytes.size(), room);
  std::uint32_t done = 0;
  while (done < wanted) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, wanted - done, off_t{position_bytes} + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk, a quota, a size limit: DOS reports the shorter count
    done += static_cast<std::uint32_t>(n);
  }
  return done;
}

bool set_length(int fd, std::uint32_t length_bytes) { return ::ftruncate(fd, off_t{length_bytes}) == 0; }

bool host_writable(const std::filesystem::path& path) {
  struct stat st {};
  // A path that can't be examined counts as not writable.
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
}

DosError set_read_only(const std::filesystem::path& path, bool read_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return dos_error_from_errno(errno);
  const mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
  // Clearing read-only gives back the owner's write bit only: DOS knows no one else.
  mode_t mode = st.st_mode & 07777;
  // Setting read-only takes the write bit from everyone: 0664 becomes 0444. Clearing it then gives
  // 0644, not the old mode.
  mode = read_only ? (mode & ~write_bits) : (mode | S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) return dos_error_from_errno(errno);
  return DosError::none;
}

}  // namespace machine::dos
