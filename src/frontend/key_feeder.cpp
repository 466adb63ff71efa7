#include "frontend/key_feeder.h"

#include "machine/bios/bios.h"

namespace frontend {
namespace {

constexpr std::uint64_t ns_per_ms = 1'000'000;

// The previous key has gone all the way: out of the controller, through int 09h up to its EOI,
// and out of the BIOS buffer.
bool ready_for_key(const machine::KeyboardController& keyboard, const machine::Pic& pic,
                   const platform::Memory& memory) {
  return keyboard.idle() && !pic.requested(machine::irq_keyboard) &&
         !pic.in_service(machine::irq_keyboard) && machine::bios_keyboard_buffer_empty(memory);
}

}  // namespace

void KeyFeeder::step(machine::KeyboardController& keyboard, const machine::Pic& pic,
                     const platform::Memory& memory, std::uint64_t now_ns) {
  // A wait that has run out lets the event behind it go in the same step; a wait right behind
  // another starts where that one ended, so {Wait 5}{Wait 5} is {Wait 10}.
  std::optional<std::uint64_t> previous_pause_end_ns;
  while (next_ < events_.size()) {
    const ScriptEvent& event = events_[next_];
    if (const auto* pause = std::get_if<Pause>(&event)) {
      if (!pause_until_ns_) {
        pause_until_ns_ = previous_pause_end_ns.value_or(now_ns) + pause->milliseconds * ns_per_ms;
      }
      if (now_ns < *pause_until_ns_) return;
      previous_pause_end_ns = pause_until_ns_;
      pause_until_ns_.reset();
      ++next_;
      continue;
    }
    if (!ready_for_key(keyboard, pic, memory)) return;
    ++next_;
    if (std::holds_alternative<SnapshotRequest>(event)) {
      if (snapshot_) snapshot_();
      continue;  // a snapshot takes no time: the key behind it may go in this step
    }
    for (const std::uint8_t code : std::get<KeyStroke>(event).scan_codes) keyboard.enqueue(code);
    return;
  }
}

}  // namespace frontend
