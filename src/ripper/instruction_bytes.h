#pragma once
// The bytes of the instruction just decoded, read again from the inspected memory: the fetch
// cursor never wraps inside a segment, so an instruction's bytes lie at consecutive linear
// addresses.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace ripper {

struct InstructionBytes {
  // The decoder stops a prefix chain before an instruction grows past the processor's 15 bytes.
  std::array<std::uint8_t, 16> bytes{};
  std::size_t size = 0;

  InstructionBytes(const platform::Memory& memory, std::uint32_t linear, std::size_t length) {
    size = length < bytes.size() ? length : bytes.size();
    for (std::size_t i = 0; i < size; ++i)
      bytes[i] = memory.read8(linear + static_cast<std::uint32_t>(i));
  }
  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

}  // namespace ripper
