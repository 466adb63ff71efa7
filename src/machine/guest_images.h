#pragma once
// The DOS programs assembled from guest/*.asm at build time, by upper-case name without
// extension ("DEMO", "MEMSNAT").
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace machine {

struct GuestImage {
  std::string_view name;
  std::span<const std::uint8_t> bytes;
};

std::span<const GuestImage> guest_images();

inline std::optional<std::span<const std::uint8_t>> find_guest_image(std::string_view name) {
  for (const auto& image : guest_images())
    if (image.name == name) return image.bytes;
  return std::nullopt;
}

}  // namespace machine
