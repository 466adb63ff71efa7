#pragma once
// The PC's memory: one host array of 1 MiB + 64 KiB that is at once the CPU's guest RAM and the
// memory the tool inspects, so tools read the live bytes without a copy. A plain buffer: the
// disassembler and the search read it byte by byte in their inner loops.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace platform {

inline constexpr std::uint32_t memory_bytes = 0x110000;  // 0000:0000 .. FFFF:FFFF and a little more

// A real-mode address: a 16-bit segment and a 16-bit offset.
struct FarAddress {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  constexpr std::uint32_t linear() const { return std::uint32_t{segment} * 16u + offset; }
  // The normalised form of a linear address: segment a >> 4, offset a & 0Fh. Above FFFF:000F no
  // paragraph number fits in 16 bits: those addresses stay in segment FFFFh.
  static constexpr FarAddress normalised(std::uint32_t linear) {
    if (linear > 0xFFFFF) return {0xFFFF, static_cast<std::uint16_t>(linear - 0xFFFF0)};
    return {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF)};
  }
  constexpr bool operator==(const FarAddress&) const = default;
};

class Memory {
 public:
  Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // The whole buffer, page aligned (the CPU maps it as guest RAM).
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::span<std::uint8_t> all() { return {bytes_.get(), memory_bytes}; }
  std::span<const std::uint8_t> all() const { return {bytes_.get(), memory_bytes}; }

  // Byte access by linear address; addresses past the end wrap, so no read can leave the buffer.
  std::uint8_t read8(std::uint32_t linear) const { return bytes_[linear % memory_bytes]; }
  void write8(std::uint32_t linear, std::uint8_t value) { bytes_[linear % memory_bytes] = value; }
  std::uint16_t read16(std::uint32_t linear) const {
    return static_cast<std::uint16_t>(read8(linear) | (read8(linear + 1) << 8));
  }
  void write16(std::uint32_t linear, std::uint16_t value) {
    write8(linear, static_cast<std::uint8_t>(value));
    write8(linear + 1, static_cast<std::uint8_t>(value >> 8));
  }

  // Access at segment:offset: the offset stays inside its segment (taken modulo 10000h).
  std::uint8_t read8(FarAddress a) const { return read8(a.linear()); }
  std::uint8_t read8(std::uint16_t segment, std::uint16_t offset) const {
    return read8(FarAddress{segment, offset});
  }
  void write8(FarAddress a, std::uint8_t value) { write8(a.segment, a.offset, value); }
  std::uint16_t read16(FarAddress a) const { return read16(a.segment, a.offset); }
  void write16(FarAddress a, std::uint16_t value) { write16(a.segment, a.offset, value); }
  void write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    write8(FarAddress{segment, offset}.linear(), value);
  }
  std::uint16_t read16(std::uint16_t segment, std::uint16_t offset) const {
    return static_cast<std::uint16_t>(read8(segment, offset) |
                                      (read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8));
  }
  void write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
    write8(segment, offset, static_cast<std::uint8_t>(value));
    write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
  }

  // Block copies at segment:offset, each byte's offset taken modulo 10000h.
  void read_block(FarAddress from, std::span<std::uint8_t> to) const;
  void write_block(FarAddress to, std::span<const std::uint8_t> from);
  // A zero-terminated string at segment:offset, at most max_bytes long.
  std::string read_string(FarAddress from, std::size_t max_bytes) const;

 private:
  struct FreeAligned {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], FreeAligned> bytes_;
};

}  // namespace platform
