// The string search on any text the dialog lets the user type (up to 47 characters): the pattern
// never holds more than fifteen bytes, and every hit the scan then reports holds the pattern,
// also where the comparison wraps to offset 0 of the segment.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "memtools/search_pattern.h"
#include "memtools/search_scan.h"
#include "platform/memory.h"

namespace {

constexpr std::size_t longest_entry = 47;  // what the dialog's input line holds
constexpr std::uint16_t segment = 0x2000;
// The scanned stretch straddles the end of the segment, filled with the typed text itself so
// that patterns built from it are found.
constexpr std::uint16_t first_candidate = 0xFF80;
constexpr std::uint32_t candidates = 0x100;

platform::Memory& memory() {
  static platform::Memory shared;
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, longest_entry));
  const memtools::SearchPattern pattern = memtools::read_pattern(text);
  fuzz::require(pattern.length <= memtools::SearchPattern::max_bytes, "at most max_bytes bytes");
  const memtools::SearchPattern again = memtools::read_pattern(text);
  fuzz::require(std::ranges::equal(again.view(), pattern.view()), "reading is repeatable");

  platform::Memory& m = memory();
  for (std::uint32_t i = 0; i < candidates + memtools::SearchPattern::max_bytes; ++i) {
    const std::uint8_t byte = text.empty() ? 0 : static_cast<std::uint8_t>(text[i % text.size()]);
    m.write8(segment, static_cast<std::uint16_t>(first_candidate + i), byte);
  }
  memtools::SearchScan scan{segment, first_candidate, candidates, 0};
  std::uint32_t hits = 0;
  while (const auto hit = memtools::next_hit(m, scan, pattern.view())) {
    for (std::size_t j = 0; j < pattern.length; ++j)
      fuzz::require(m.read8(segment, static_cast<std::uint16_t>(*hit + j)) == pattern.bytes[j],
                    "a hit holds the pattern");
    fuzz::require(++hits <= candidates, "no candidate is tried twice");
  }
  fuzz::require(scan.position == candidates, "the scan tries every candidate");
  return 0;
}
