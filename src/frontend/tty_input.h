#pragma once
// Terminal bytes from a file descriptor (the tty in raw mode), for the host key decoder.
#include <array>
#include <cstddef>

#include "frontend/host_keys.h"

namespace frontend {

class FdByteSource final : public ByteSource {
 public:
  explicit FdByteSource(int fd) : fd_(fd) {}
  std::optional<std::uint8_t> next_byte(std::chrono::milliseconds wait) override;
  // The descriptor reached its end or failed (the terminal went away).
  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool closed_ = false;
  // A key's sequence arrives in one read; buffering it keeps one system call a key.
  std::array<std::uint8_t, 256> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace frontend
