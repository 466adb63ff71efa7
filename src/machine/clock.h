#pragma once
// Machine time. Deterministic runs advance it with executed instructions and idle waits, never with
// wall time, so the same input gives the same run; the interactive run paces it to wall time.
#include <cstdint>

namespace machine {

class Clock {
 public:
  // Machine time of one guest instruction in deterministic runs: a 20 MIPS machine.
  static constexpr std::uint64_t instruction_ns = 50;
  // The timer: 1193182 Hz / 65536 = 18.2065 ticks a second.
  static constexpr std::uint64_t timer_period_ns = 54'925'494;

  std::uint64_t now_ns() const { return now_ns_; }
  void advance_ns(std::uint64_t ns) { now_ns_ += ns; }
  void advance_to(std::uint64_t ns) {
    if (ns > now_ns_) now_ns_ = ns;
  }
  // Timer ticks due by now that were not yet raised; the caller raises IRQ0 for them.
  bool take_timer_tick() {
    if (now_ns_ < next_tick_ns_) return false;
    next_tick_ns_ += timer_period_ns;
    if (next_tick_ns_ <= now_ns_) next_tick_ns_ = now_ns_ + timer_period_ns;  // lost ticks coalesce
    return true;
  }
  std::uint64_t next_tick_ns() const { return next_tick_ns_; }

 private:
  std::uint64_t now_ns_ = 0;
  std::uint64_t next_tick_ns_ = timer_period_ns;
};

}  // namespace machine
