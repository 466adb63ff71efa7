#pragma once
// The ripper's tables: every jump, loop and direct call met by the scan, the routines still to
// trace, and the pieces of memory already walked. They are fixed in size, live in each loaded
// copy's data, and keep the last rip's contents until the next rip empties them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace ripper {

// One jump, loop or direct call: where it goes, where it stands, and the number of its label.
struct LabelEntry {
  std::uint32_t target = 0;  // linear address control goes to
  std::uint32_t source = 0;  // linear address of the instruction's first byte
  std::uint16_t number = 0;  // the label is "Label" and this number in four decimal digits
};

// A piece of memory already walked: start <= a < end, linear addresses.
struct WalkedRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// 1023 labels keep every label name within four decimal digits; 255 routines and ranges keep each
// count within one byte.
inline constexpr std::size_t label_slots = 1023;
inline constexpr std::size_t call_slots = 255;
inline constexpr std::size_t range_slots = 255;

// Which tables turned something away during the current rip, so the driver can say so.
struct TableOverflow {
  bool labels = false;
  bool calls = false;
  bool ranges = false;
  bool any() const { return labels || calls || ranges; }
};

struct RipTables {
  std::array<LabelEntry, label_slots> label_table{};
  std::uint16_t label_count = 0;
  std::uint16_t next_label_number = 0;

  // Start addresses of routines to trace, in the order found, without duplicates.
  std::array<std::uint32_t, call_slots> call_table{};
  std::uint16_t call_count = 0;

  std::array<WalkedRange, range_slots> range_table{};
  std::uint16_t range_count = 0;

  // Linear address of the first byte of the piece being walked.
  std::uint32_t walk_base = 0;

  TableOverflow overflow{};
};

}  // namespace ripper
