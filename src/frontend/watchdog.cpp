#include "frontend/watchdog.h"

namespace frontend {

Watchdog::Watchdog(std::chrono::milliseconds limit, std::function<void()> on_expiry)
    : thread_([this, limit, on_expiry = std::move(on_expiry)] {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return disarmed_; })) return;
        // Still under the lock, so disarm() cannot return while the expiry runs.
        expired_ = true;
        on_expiry();
      }) {}

Watchdog::~Watchdog() {
  disarm();
  thread_.join();
}

bool Watchdog::disarm() {
  bool expired = false;
  {
    std::lock_guard lock(mutex_);
    disarmed_ = true;
    expired = expired_;
  }
  wake_.notify_all();
  return expired;
}

}  // namespace frontend
