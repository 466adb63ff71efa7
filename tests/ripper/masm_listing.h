#pragma once
// MASM 5.10's listing read back: one entry per source line, with the offset the line was
// assembled at. Page headers, the errors MASM prints after a line (its messages on the console
// give them), and the symbol tables behind the END line are left out. (The bytes come from the binary: the listing shows words and the
// ModR/M byte with a SIB byte as numbers, which do not tell their bytes apart.)
//
// A listing line holds the offset in columns 1 to 4, the bytes from column 7, and the source
// line from column 32 (tabs count to the next multiple of 8). More than six bytes go on on
// lines of their own, indented by seven blanks, skipped here; an error follows its line as "NAME(n): error ...".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rip_test {

struct ListedLine {
  std::string source;
  std::optional<std::uint32_t> offset;
  std::uint32_t bytes = 0;  // as the listing shows them: two hex digits a byte
};

namespace listing_detail {

inline constexpr std::size_t source_column = 32;

inline bool is_hex(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Where the source text starts: column 32. (Bytes that fill the columns before it to the end
// leave no tab behind them.)
inline std::size_t source_start(std::string_view line) {
  std::size_t column = 0;
  std::size_t i = 0;
  for (; i < line.size() && column < source_column; ++i)
    column = line[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
  return i;
}

// The hex digits of a listing's byte columns (a word shows as four, a relocated one with an R
// behind it).
inline std::uint32_t hex_digits(std::string_view columns) {
  std::uint32_t n = 0;
  for (const char c : columns)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) ++n;
  return n;
}

inline std::string_view trimmed_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace listing_detail

inline std::vector<ListedLine> read_listing(std::string_view listing) {
  using namespace listing_detail;
  std::vector<ListedLine> out;
  std::size_t header_lines = 0;  // still to skip
  std::size_t from = 0;
  while (from < listing.size()) {
    std::size_t end = listing.find('\n', from);
    if (end == std::string_view::npos) end = listing.size();
    std::string_view line = listing.substr(from, end - from);
    from = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('\f')) {
      header_lines = 3;  // the page line and two empty lines
      continue;
    }
    if (header_lines > 0) {
      --header_lines;
      if (header_lines < 2 && !line.empty()) header_lines = 0;  // no second empty line
      else continue;
    }
    const bool indented = line.starts_with(' ') || line.starts_with('\t');
    const bool error = !indented && !line.empty() && line.find("): ") != std::string_view::npos;
    const bool more_bytes = line.size() > 7 && line.substr(0, 7) == "       " && is_hex(line.substr(7, 2));
    if (error) continue;
    if (more_bytes) {
      if (!out.empty()) out.back().bytes += listing_detail::hex_digits(line.substr(7)) / 2;
      continue;
    }
    ListedLine entry;
    const std::size_t start = source_start(line);
    entry.source = std::string(line.substr(start));
    if (line.size() >= 5 && line[0] == ' ' && is_hex(line.substr(1, 4)) &&
        (line.size() == 5 || line[5] == ' ' || line[5] == '\t')) {
      entry.offset = static_cast<std::uint32_t>(std::stoul(std::string(line.substr(1, 4)), nullptr, 16));
      entry.bytes = hex_digits(line.substr(7, start > 7 ? start - 7 : 0)) / 2;
    }
    const bool last = trimmed_right(entry.source) == "END";
    out.push_back(std::move(entry));
    if (last) break;
  }
  return out;
}

}  // namespace rip_test
