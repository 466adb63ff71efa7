#pragma once
// A stretch of the address space that is not plain memory: every guest load and store there goes
// to host code (the planar video memory, whose bytes depend on the card's registers). The bytes
// of the memory array under a window stay as they were and are not what the guest sees.
#include <cstdint>

namespace machine {

class MemoryWindow {
 public:
  virtual ~MemoryWindow() = default;
  // `offset` counts from the window's start.
  virtual std::uint8_t load(std::uint32_t offset) = 0;
  virtual void store(std::uint32_t offset, std::uint8_t value) = 0;
};

}  // namespace machine
