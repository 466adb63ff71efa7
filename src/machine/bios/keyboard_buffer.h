#pragma once
// The BIOS keyboard buffer: a ring of key words (ASCII low, scan code high) in the BIOS data area,
// between the start and end offsets at 0040:0080/0082, read at the head and written at the tail.
// Programs may move it or stuff keys into it directly, so every call reads the pointers afresh.
#include <cstdint>
#include <optional>

#include "platform/memory.h"

namespace machine::bios {

class KeyboardBuffer {
 public:
  explicit KeyboardBuffer(platform::Memory& memory) : memory_(memory) {}

  bool empty() const;
  std::optional<std::uint16_t> peek() const;
  std::optional<std::uint16_t> pop();
  // False when the buffer is full: the key is lost, as on a PC (which would beep).
  bool push(std::uint16_t key);
  // Sets the buffer to its place and size after power-on, empty.
  void reset();

 private:
  std::uint16_t next(std::uint16_t offset) const;

  platform::Memory& memory_;
};

}  // namespace machine::bios
