// Build tool: turns console fonts (PSF 1 or 2, gzip-compressed, with a Unicode table) into the
// machine's character generator, glyphs in code page 437 order. Each height names fonts in order
// of preference; a character none of them has is drawn blank, and the tool says which.
//   make_pc_font OUT.cpp HEIGHT:FONT[,FONT...] ...
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/cp437.h"

namespace {

struct Font {
  unsigned height = 0;
  unsigned glyph_bytes = 0;
  unsigned width = 0;
  std::vector<std::uint8_t> glyphs;
  std::map<char32_t, unsigned> by_code_point;
};

std::vector<std::uint8_t> read_gzip(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[65536];
  int got = 0;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  gzclose(file);
  if (got < 0) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
         std::uint32_t{b.at(at + 3)} << 24;
}

// One UTF-8 sequence from `at`, which moves past it.
char32_t utf8_at(const std::vector<std::uint8_t>& b, std::size_t& at) {
  const std::uint8_t lead = b[at++];
  int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t cp = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
  while (more-- > 0 && at < b.size()) cp = (cp << 6) | (b[at++] & 0x3F);
  return cp;
}

Font load(const std::string& path) {
  const std::vector<std::uint8_t> b = read_gzip(path);
  Font font;
  std::size_t glyphs_at = 0;
  std::size_t count = 0;
  bool unicode = false;
  bool psf2 = false;
  if (b.size() > 4 && b[0] == 0x36 && b[1] == 0x04) {
    count = (b[2] & 0x01) ? 512 : 256;
    unicode = (b[2] & 0x02) != 0;
    font.height = font.glyph_bytes = b[3];
    font.width = 8;
    glyphs_at = 4;
  } else if (b.size() > 32 && le32(b, 0) == 0x864AB572) {
    psf2 = true;
    glyphs_at = le32(b, 8);
    unicode = (le32(b, 12) & 1) != 0;
    count = le32(b, 16);
    font.glyph_bytes = le32(b, 20);
    font.height = le32(b, 24);
    font.width = le32(b, 28);
  } else {
    throw std::runtime_error(path + " is not a PSF font");
  }
  if (font.width != 8) throw std::runtime_error(path + " is not 8 dots wide");
  const std::size_t table_at = glyphs_at + count * font.glyph_bytes;
  if (!unicode || table_at > b.size()) throw std::runtime_error(path + " has no Unicode table");
  font.glyphs.assign(b.begin() + static_cast<long>(glyphs_at), b.begin() + static_cast<long>(table_at));
  std::size_t at = table_at;
  for (unsigned glyph = 0; glyph < count && at < b.size();) {
    if (psf2) {
      // UTF-8 characters; FEh starts sequences (ignored), FFh ends the glyph's entry.
      if (b[at] == 0xFF) { ++glyph; ++at; continue; }
      if (b[at] == 0xFE) { while (at < b.size() && b[at] != 0xFF) ++at; continue; }
      font.by_code_point.emplace(utf8_at(b, at), glyph);
    } else {
      if (at + 1 >= b.size()) break;
      const unsigned unit = b[at] | unsigned{b[at + 1]} << 8;
      at += 2;
      if (unit == 0xFFFF) { ++glyph; continue; }
      if (unit == 0xFFFE) {
        while (at + 1 < b.size() && (b[at] | (b[at + 1] << 8)) != 0xFFFF) at += 2;
        continue;
      }
      font.by_code_point.emplace(unit, glyph);
    }
  }
  return font;
}

// Shapes a font may keep under a neighbour's code point.
const std::map<char32_t, std::vector<char32_t>> alternates = {
    {U'\u25BA', {U'\u25B6', U'\u25B8'}}, {U'\u25C4', {U'\u25C0', U'\u25C2'}},
    {U'\u2229', {U'\u22C2'}},            {U'\u2261', {U'\u2263'}},
    {U'\u00A0', {U' '}},
};

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 3) throw std::runtime_error("usage: make_pc_font OUT.cpp HEIGHT:FONT[,FONT...] ...");
  std::ofstream out(argv[1]);
  out << "// Generated at build time from the console fonts named below; do not edit.\n"
         "#include \"machine/bios/pc_font.h\"\n\nnamespace machine::bios {\n";
  for (int arg = 2; arg < argc; ++arg) {
    const std::string height_and_files = argv[arg];
    const std::size_t colon = height_and_files.find(':');
    const unsigned height = static_cast<unsigned>(std::stoul(height_and_files.substr(0, colon)));
    std::vector<Font> fonts;
    std::string names;
    for (std::size_t from = colon + 1; from <= height_and_files.size();) {
      std::size_t comma = height_and_files.find(',', from);
      if (comma == std::string::npos) comma = height_and_files.size();
      fonts.push_back(load(height_and_files.substr(from, comma - from)));
      names += " " + height_and_files.substr(from, comma - from);
      if (fonts.back().height != height) throw std::runtime_error(height_and_files + ": a font of another height");
      from = comma + 1;
    }
    out << "\n// " << height << " lines:" << names << "\n";
    out << "const std::array<std::uint8_t, 256 * " << height << "> font_8x" << height << " = {\n";
    std::string missing;
    for (int code = 0; code < 256; ++code) {
      const char32_t wanted = frontend::cp437_to_unicode(static_cast<std::uint8_t>(code));
      std::vector<char32_t> tries{wanted};
      if (auto alt = alternates.find(wanted); alt != alternates.end())
        tries.insert(tries.end(), alt->second.begin(), alt->second.end());
      const std::uint8_t* glyph = nullptr;
      for (const Font& font : fonts) {
        for (char32_t cp : tries)
          if (auto found = font.by_code_point.find(cp); found != font.by_code_point.end()) {
            glyph = &font.glyphs[found->second * font.glyph_bytes];
            break;
          }
        if (glyph != nullptr) break;
      }
      if (glyph == nullptr && code != 0) missing += " " + std::to_string(code);
      out << "   ";
      for (unsigned line = 0; line < height; ++line) {
        char text[8];
        std::snprintf(text, sizeof text, " 0x%02X,", glyph ? glyph[line] : 0);
        out << text;
      }
      out << "\n";
    }
    out << "};\n";
    if (!missing.empty()) std::fprintf(stderr, "8x%u font: drawn blank:%s\n", height, missing.c_str());
  }
  out << "\n}  // namespace machine::bios\n";
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "make_pc_font: %s\n", error.what());
  return 1;
}
