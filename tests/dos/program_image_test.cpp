// What the loader reads from a program file: .COM images as they are, MZ headers checked before
// anything is loaded, so a broken one is an error for exec and never a read past the file.
#include <gtest/gtest.h>

#include <variant>

#include "machine/dos/program_image.h"

namespace {

using machine::dos::DosError;
using machine::dos::parse_program;
using machine::dos::ProgramImage;

// Feeds program files built in memory to parse_program, which answers with either a ProgramImage
// or a DosError. The MZ files come from a builder that writes the header fields independently of
// the real file size, so a header can promise more than the file holds. The tests cover a plain
// .COM, a consistent .EXE, a truncated one that still loads, and headers that must be refused.
std::vector<std::uint8_t> mz(std::uint16_t last_page, std::uint16_t pages, std::uint16_t relocations,
                             std::uint16_t header_paragraphs, std::uint16_t table, std::size_t file_bytes) {
  std::vector<std::uint8_t> f(file_bytes, 0x90);
  auto word = [&](std::size_t at, std::uint16_t v) {
    // Fields beyond the end are dropped, which allows files shorter than a header: with 10h bytes
    // the word at 18h is left out.
    if (at + 1 < f.size()) {
      f[at] = static_cast<std::uint8_t>(v);
      f[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  };
  f[0] = 'M';
  f[1] = 'Z';
  word(0x02, last_page);
  word(0x04, pages);
  word(0x06, relocations);
  word(0x08, header_paragraphs);
  word(0x0A, 0x10);
  word(0x0C, 0x20);
  word(0x18, table);
  return f;
}

TEST(ProgramImage, ComIsLoadedWhole) {
  const std::vector<std::uint8_t> com = {0xB4, 0x4C, 0xCD, 0x21};
  const auto parsed = parse_program(com);
  ASSERT_TRUE(std::holds_alternative<ProgramImage>(parsed));
  const auto& image = std::get<ProgramImage>(parsed);
  EXPECT_FALSE(image.exe);
  EXPECT_EQ(image.module.size(), com.size());
}

TEST(ProgramImage, ExeHeaderGivesModuleAndMemory) {
  // Two pages with 40h bytes in the last make 200h + 40h = 240h, the exact file size. The single
  // four-byte relocation entry at 1Ch ends at 20h, where the module begins.
  const auto file = mz(0x40, 2, 1, 2, 0x1C, 0x240);
  const auto parsed = parse_program(file);
  ASSERT_TRUE(std::holds_alternative<ProgramImage>(parsed));
  const auto& image = std::get<ProgramImage>(parsed);
  EXPECT_TRUE(image.exe);
  EXPECT_EQ(image.module.size(), 0x240u - 0x20u);
  EXPECT_EQ(image.relocations.size(), 1u);
  EXPECT_EQ(image.min_extra_paragraphs, 0x10);
  EXPECT_EQ(image.max_extra_paragraphs, 0x20);
}

TEST(ProgramImage, ShortFileLoadsWhatItHasButNeedsWhatTheHeaderSays) {
  // A last-page count of 0 means the final page is full, so four pages are 4 * 512 bytes.
  const auto file = mz(0, 4, 0, 2, 0x1C, 0x100);  // promises 2048 bytes, holds 256
  const auto parsed = parse_program(file);
  const auto& image = std::get<ProgramImage>(parsed);
  EXPECT_EQ(image.module.size(), 0x100u - 0x20u);
  // Memory is sized from the header, 7Eh paragraphs, though only E0h bytes can be read from the
  // file.
  EXPECT_EQ(image.module_paragraphs(), (0x800u - 0x20u) / 16);
}

struct BrokenCase {
  const char* label;
  std::vector<std::uint8_t> file;
};

TEST(ProgramImage, BrokenHeadersAreBadFormat) {
  // Sizes to compare: a header's fixed fields take 1Ch bytes, so one paragraph is too short. 30h
  // paragraphs are 300h bytes against an image of 40h. 200h relocations need 800h bytes from 1Ch
  // on, in a file of 200h.
  const BrokenCase cases[] = {
      {"shorter than a header", mz(0, 1, 0, 2, 0x1C, 0x10)},
      {"no pages", mz(0, 0, 0, 2, 0x1C, 0x200)},
      {"last page count past a page", mz(600, 1, 0, 2, 0x1C, 0x200)},
      {"header longer than the image", mz(0x40, 1, 0, 0x30, 0x1C, 0x200)},
      {"header longer than the file", mz(0, 8, 0, 0x40, 0x1C, 0x200)},
      {"header shorter than its own fields", mz(0x40, 1, 0, 1, 0x1C, 0x200)},
      {"relocations past the end", mz(0x40, 1, 0x200, 2, 0x1C, 0x200)},
      {"relocation table past the end", mz(0x40, 1, 1, 2, 0xFFF0, 0x200)},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_program(c.file);
    // The assertion stops the test before std::get, which would throw if the file had been
    // accepted.
    ASSERT_TRUE(std::holds_alternative<DosError>(parsed)) << c.label;
    EXPECT_EQ(std::get<DosError>(parsed), DosError::bad_format) << c.label;
  }
}

}  // namespace
