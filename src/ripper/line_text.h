#pragma once
// A line of text in fixed storage: the ripper builds every line it writes in one of these, and
// nothing is ever stored past its end (text beyond the capacity is cut).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    const std::size_t n = text.size() < capacity - size_ ? text.size() : capacity - size_;
    if (n != 0) std::memcpy(chars_.data() + size_, text.data(), n);
    size_ += n;
  }
  void blanks(std::size_t count) {
    const std::size_t n = count < capacity - size_ ? count : capacity - size_;
    std::memset(chars_.data() + size_, ' ', n);
    size_ += n;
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
