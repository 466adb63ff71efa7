#include "frontend/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace frontend {
namespace {

std::string snapshot_name(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "SNAP%04d.BIN", number);
  return name;
}

bool write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

SnapshotResult write_snapshot(const machine::Memory& memory, const std::filesystem::path& folder) {
  for (int number = 0; number < max_snapshots; ++number) {
    const std::filesystem::path path = folder / snapshot_name(number);
    // O_EXCL takes the number atomically: a file that appears meanwhile is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return {std::nullopt, path.string() + ": " + std::strerror(errno)};
    }
    const auto bytes = memory.all();
    const bool ok = write_all(fd, bytes.data(), bytes.size());
    const int saved_errno = errno;
    if (::close(fd) != 0 || !ok) {
      const std::string why = std::strerror(ok ? errno : saved_errno);
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      return {std::nullopt, path.string() + ": " + why};
    }
    return {path, {}};
  }
  return {std::nullopt, "all snapshot names SNAP0000.BIN to SNAP9999.BIN are taken in " +
                            folder.string()};
}

}  // namespace frontend
