/*
 * Hands out a descriptor's bytes one at a time, polling and reading again only once the buffered
 * ones are used up.
 */
#include "frontend/tty_input.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace frontend {

std::optional<std::uint8_t> FdByteSource::next_byte(std::chrono::milliseconds wait) {
  if (begin_ == end_ && !closed_) {
    pollfd ready{fd_, POLLIN, 0};
    const int timeout_ms = static_cast<int>(wait.count());
    if (::poll(&ready, 1, timeout_ms) <= 0) return std::nullopt;  // nothing came (or a signal)
    const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got <= 0) {
      // An interrupted or empty read leaves the source open for another try; end of input or
      // another error closes it for good.
      if (got == 0 || (errno != EINTR && errno != EAGAIN)) closed_ = true;
      return std::nullopt;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
  }
  if (begin_ == end_) return std::nullopt;
  return buffer_[begin_++];
}

}  // namespace frontend
