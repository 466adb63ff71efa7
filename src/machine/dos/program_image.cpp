#include "machine/dos/program_image.h"

namespace machine::dos {

namespace {

constexpr std::size_t header_min_bytes = 0x1C;
constexpr std::size_t page_bytes = 512;
// A .COM image must leave room for the PSP and a stack inside one 64 KiB segment.
constexpr std::size_t com_max_bytes = 0x10000 - 0x100 - 2;

std::uint16_t word_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::variant<ProgramImage, DosError> parse_program(std::span<const std::uint8_t> file) {
  const bool mz = file.size() >= 2 && ((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M'));
  if (!mz) {
    if (file.size() > com_max_bytes) return DosError::not_enough_memory;
    ProgramImage image;
    image.module = file;
    return image;
  }
  if (file.size() < header_min_bytes) return DosError::bad_format;
  const std::uint16_t last_page_bytes = word_at(file, 0x02);
  const std::uint16_t pages = word_at(file, 0x04);
  const std::uint16_t relocation_count = word_at(file, 0x06);
  const std::uint16_t header_paragraphs = word_at(file, 0x08);
  const std::uint16_t relocation_table = word_at(file, 0x18);

  if (pages == 0 || last_page_bytes >= page_bytes) return DosError::bad_format;
  const std::size_t header_bytes = std::size_t{header_paragraphs} * 16;
  std::size_t image_end = std::size_t{pages} * page_bytes;
  if (last_page_bytes != 0) image_end -= page_bytes - last_page_bytes;
  if (header_bytes < header_min_bytes || header_bytes > image_end || header_bytes > file.size())
    return DosError::bad_format;
  if (std::size_t{relocation_table} + std::size_t{relocation_count} * 4 > file.size()) return DosError::bad_format;
  // A file cut short of what its header promises loads as far as it goes, as DOS does; the rest of
  // the module is whatever memory held (zero here).
  const std::size_t module_end = image_end < file.size() ? image_end : file.size();

  ProgramImage image;
  image.exe = true;
  image.module = file.subspan(header_bytes, module_end - header_bytes);
  image.declared_bytes = static_cast<std::uint32_t>(image_end - header_bytes);
  image.min_extra_paragraphs = word_at(file, 0x0A);
  image.max_extra_paragraphs = word_at(file, 0x0C);
  image.ss = word_at(file, 0x0E);
  image.sp = word_at(file, 0x10);
  image.ip = word_at(file, 0x14);
  image.cs = word_at(file, 0x16);
  // The unpacker's header sits at the start of the entry segment, signed "RB" after a header
  // whose length differs between versions of the packer.
  const std::size_t entry = std::size_t{image.cs} * 16;
  for (const std::size_t at : {std::size_t{0x0E}, std::size_t{0x10}, std::size_t{0x12}})
    if (entry + at + 1 < image.module.size() && image.module[entry + at] == 'R' && image.module[entry + at + 1] == 'B')
      image.packed = true;
  image.relocations.reserve(relocation_count);
  for (std::size_t i = 0; i < relocation_count; ++i) {
    const std::size_t at = relocation_table + i * 4;
    image.relocations.push_back({word_at(file, at), word_at(file, at + 2)});
  }
  return image;
}

}  // namespace machine::dos
