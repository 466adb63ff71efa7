#include "platform/memory.h"

#include <cstdlib>
#include <new>

namespace platform {

void Memory::FreeAligned::operator()(std::uint8_t* p) const { std::free(p); }

Memory::Memory() {
  auto* raw = static_cast<std::uint8_t*>(std::aligned_alloc(4096, memory_bytes));
  if (raw == nullptr) throw std::bad_alloc();
  std::memset(raw, 0, memory_bytes);
  bytes_.reset(raw);
}

void Memory::read_block(FarAddress from, std::span<std::uint8_t> to) const {
  for (std::size_t i = 0; i < to.size(); ++i)
    to[i] = read8(from.segment, static_cast<std::uint16_t>(from.offset + i));
}

void Memory::write_block(FarAddress to, std::span<const std::uint8_t> from) {
  for (std::size_t i = 0; i < from.size(); ++i)
    write8(to.segment, static_cast<std::uint16_t>(to.offset + i), from[i]);
}

std::string Memory::read_string(FarAddress from, std::size_t max_bytes) const {
  std::string text;
  for (std::size_t i = 0; i < max_bytes; ++i) {
    const std::uint8_t c = read8(from.segment, static_cast<std::uint16_t>(from.offset + i));
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

}  // namespace platform
