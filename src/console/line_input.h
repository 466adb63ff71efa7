#pragma once
// The one line editor: every number, file name and search string is typed through it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "platform/services.h"

namespace console {

// A length-prefixed line in the layout of the DOS buffered-input record, with a zero byte where
// DOS puts the closing carriage return: capacity, length, the characters, zero.
struct LineBuffer {
  static constexpr std::size_t size_bytes = 70;
  // Two bytes of header and the closing zero: a capacity beyond this would write past the end.
  static constexpr std::uint8_t max_capacity = size_bytes - 2;

  std::array<std::uint8_t, size_bytes> bytes{};

  std::uint8_t capacity() const { return bytes[0]; }
  void set_capacity(std::uint8_t capacity) { bytes[0] = capacity; }
  std::uint8_t length() const { return bytes[1]; }
  // The characters entered, without the zero byte.
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes.data() + 2), length()};
  }
};

// Reads keys until Enter and echoes what it accepts at the console cursor in the console's
// colour; at most capacity - 1 characters; Backspace takes the last one back.
void input_line(Console& console, platform::Services& services, LineBuffer& buffer);

}  // namespace console
