#pragma once
// What a program file asks of the loader: a .COM image is loaded as it is at PSP:0100h; an MZ .EXE
// header gives the load module, its relocations, the memory it needs and its start registers.
// DOS goes by the first two bytes, not the name.
#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "machine/dos/dos_error.h"

namespace machine::dos {

struct Relocation {
  std::uint16_t offset = 0;
  std::uint16_t segment = 0;  // relative to the load segment
};

struct ProgramImage {
  bool exe = false;
  std::span<const std::uint8_t> module;  // the bytes to load (a view into the file)
  std::uint32_t declared_bytes = 0;       // the module's size by the header (.EXE), may be more
  std::vector<Relocation> relocations;
  std::uint16_t min_extra_paragraphs = 0;  // beyond the module
  std::uint16_t max_extra_paragraphs = 0;
  // Packed by the linker's packer: its unpacker goes wrong when loaded in the first 64 KiB of a
  // machine whose address line 20 is on (as on this one), so exec loads it above.
  bool packed = false;
  // Start registers, relative to the load segment (.EXE only).
  std::uint16_t ss = 0, sp = 0, cs = 0, ip = 0;

  std::uint32_t module_paragraphs() const {
    const auto bytes = std::max<std::uint32_t>(declared_bytes, static_cast<std::uint32_t>(module.size()));
    return (bytes + 15) / 16;
  }
};

// A program file's bytes as the loader sees them; bad_format for an .EXE header that does not
// hold together (the module or the relocation table outside the file).
std::variant<ProgramImage, DosError> parse_program(std::span<const std::uint8_t> file);

}  // namespace machine::dos
