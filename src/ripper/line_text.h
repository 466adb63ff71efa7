#pragma once
// A line of text in fixed storage: the ripper builds every line it writes in one of these, and
// nothing is ever stored past its end (text beyond the capacity is cut).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ripper {

class LineText {
 public:
  // The longest instruction text (100 characters) with a segment name or size word added and
  // the 15-blank indent still fits.
  static constexpr std::size_t capacity = 192;

  void clear() { size_ = 0; }
  void push(char c) {
    if (size_ < capacity) chars_[size_++] = c;
  }
  void append(std::string_view text) {
    for (const char c : text) push(c);
  }
  void blanks(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) push(' ');
  }
  // Two upper-case hex digits per byte after the leading zero that keeps the number from
  // reading as a name: "0D6h".
  void hex_byte(std::uint8_t value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    push('0');
    push(hex[value >> 4]);
    push(hex[value & 0xF]);
    push('h');
  }
  std::string_view view() const { return {chars_.data(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::array<char, capacity> chars_{};
  std::size_t size_ = 0;
};

}  // namespace ripper
