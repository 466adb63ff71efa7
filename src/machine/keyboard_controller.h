#pragma once
// The keyboard controller: scan codes from the host wait in a queue; one at a time is latched into
// port 60h and raises IRQ1. The next is latched once the BIOS has read the port and sent its EOI.
#include <cstdint>
#include <deque>

namespace machine {

inline constexpr std::uint16_t keyboard_data_port = 0x60;
inline constexpr std::uint16_t keyboard_status_port = 0x64;

class KeyboardController {
 public:
  void enqueue(std::uint8_t scan_code) { queue_.push_back(scan_code); }
  // Nothing waits: the queue is empty and the latched code has been read.
  bool idle() const { return queue_.empty() && !latched_; }
  std::size_t queued() const { return queue_.size(); }

  // Between instructions: latch the next code if the last one was taken. True: raise IRQ1.
  bool latch_next() {
    if (latched_ || queue_.empty()) return false;
    data_ = queue_.front();
    queue_.pop_front();
    latched_ = true;
    return true;
  }
  std::uint8_t read_data() {
    latched_ = false;
    return data_;
  }
  // Bit 0: output buffer full.
  std::uint8_t status() const { return latched_ ? 0x1D : 0x1C; }

 private:
  std::deque<std::uint8_t> queue_;
  std::uint8_t data_ = 0;
  bool latched_ = false;
};

}  // namespace machine
