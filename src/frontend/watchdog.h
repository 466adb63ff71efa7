#pragma once
// A wall-time limit for a run: after `limit` it calls `on_expiry` once from its own thread, unless
// disarmed first. Machine time never sees it; it only ends runs that would otherwise hang.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace frontend {

class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::function<void()> on_expiry);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Stops the countdown; once it returns, on_expiry has either run to its end or will never run.
  // True if it ran.
  bool disarm();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool disarmed_ = false;
  bool expired_ = false;
  std::thread thread_;  // last: it starts once the state above exists
};

}  // namespace frontend
