/*
 * Reads a host file into memory in steps of at most 64 KiB, up to a byte limit, and turns a failed
 * open, stat or read into a one-line message. `Descriptor` owns the open file, so it is closed on
 * each early return too.
 */
#include "cli/host_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool fail(std::string& error, const std::string& path, const char* why) {
  error = "cannot read " + path + ": " + why;
  return false;
}

}  // namespace

bool read_host_file(const std::string& path, std::size_t limit_bytes, HostFile& file,
                    std::string& error) {
  file = {};
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return fail(error, path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return fail(error, path, std::strerror(errno));
  // A folder opens for reading on Linux and fails only at the first read.
  if (S_ISDIR(info.st_mode)) return fail(error, path, "it is a folder");

  constexpr std::size_t chunk_bytes = 64 * 1024;
  // One byte past the limit is asked for, to tell a full file from a longer one. With a limit of
  // 100, a 100-byte file ends on a read of 0; a 101st byte makes the size 101 and ends the loop by
  // its condition.
  while (file.bytes.size() <= limit_bytes) {
    const std::size_t before = file.bytes.size();
    const std::size_t want = std::min(chunk_bytes, limit_bytes + 1 - before);
    file.bytes.resize(before + want);
    const ssize_t got = ::read(fd.get(), file.bytes.data() + before, want);
    // An interrupted read delivered nothing, so the bytes just added are taken off again before
    // the retry; left in, they would count as file content.
    if (got < 0 && errno == EINTR) {
      file.bytes.resize(before);
      continue;
    }
    if (got < 0) return fail(error, path, std::strerror(errno));
    file.bytes.resize(before + static_cast<std::size_t>(got));
    if (got == 0) break;
  }
  if (file.bytes.size() > limit_bytes) {
    file.bytes.resize(limit_bytes);
    file.larger = true;
  }
  return true;
}

}  // namespace cli
