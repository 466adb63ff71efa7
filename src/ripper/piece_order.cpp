#include "ripper/piece_order.h"

#include <algorithm>
#include <array>

#include "ripper/flow_scan.h"
#include "ripper/label_index.h"

namespace ripper {

std::uint32_t piece_end(const RipTables& t, std::uint16_t piece) {
  return piece == 0 ? t.range_table[0].start + t.main_bytes : t.range_table[piece].end;
}

namespace {

// A jump lands inside the transfer of label_table slot `slot`: the file writes its bytes as they
// are, so the distance to its target must stay as it was.
bool jumped_into(const RipTables& t, std::uint16_t slot) {
  const LabelEntry& e = t.label_table[slot];
  const std::uint16_t next = first_target_at_or_after(t, e.source + 1);
  return next < t.label_count && t.label_table[t.by_target[next]].target < e.source + e.length;
}

// Whether such a transfer goes from below `low` to `high` or above, or the other way.
bool kept_distance_across(const RipTables& t, std::uint32_t low, std::uint32_t high) {
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    const bool across = (e.source < low && e.target >= high) || (e.target < low && e.source >= high);
    if (across && jumped_into(t, slot)) return true;
  }
  return false;
}

}  // namespace

void order_pieces(RipTables& t) {
  const std::uint16_t count = t.scanned_ranges;
  std::array<std::uint16_t, range_slots> by_start{};
  for (std::uint16_t i = 0; i < count; ++i) by_start[i] = i;
  std::sort(by_start.begin(), by_start.begin() + count, [&](std::uint16_t a, std::uint16_t b) {
    return t.range_table[a].start != t.range_table[b].start ? t.range_table[a].start < t.range_table[b].start
                                                            : a < b;
  });
  constexpr std::uint16_t none = range_slots;
  std::array<std::uint16_t, range_slots> next_in_run{};
  next_in_run.fill(none);
  t.joins_run.fill(false);
  t.gap_before.fill(0);
  std::uint16_t tail = none;  // the last piece of the run being built
  std::uint32_t data_bytes = 0;
  for (std::uint16_t k = 0; k < count; ++k) {
    const std::uint16_t piece = by_start[k];
    const std::uint32_t start = t.range_table[piece].start;
    const std::uint32_t end = piece_end(t, piece);
    if (tail != none && piece != 0) {
      const std::uint32_t run_end = piece_end(t, tail);
      // The data counts against the one segment the file's code fits in.
      if (start >= run_end && start - run_end <= most_gap_bytes &&
          t.code_bytes + data_bytes + (start - run_end) <= segment_code_limit &&
          kept_distance_across(t, run_end, start)) {
        data_bytes += start - run_end;
        next_in_run[tail] = piece;
        t.joins_run[piece] = true;
        t.gap_before[piece] = static_cast<std::uint16_t>(start - run_end);
        tail = piece;
        continue;
      }
      // Inside the run: written apart, as before. Reaching past its end, it holds bytes a
      // gap would write as data.
      if (start < run_end) {
        if (end > run_end) tail = none;
        continue;
      }
    }
    tail = piece;
  }
  // Each run where its first piece stands in the order of the scan.
  std::uint16_t at = 0;
  for (std::uint16_t piece = 0; piece < count; ++piece) {
    if (t.joins_run[piece]) continue;
    for (std::uint16_t p = piece; p != none; p = next_in_run[p]) t.file_order[at++] = p;
  }
}

bool in_run_gap(const RipTables& t, std::uint32_t address) {
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p) {
    const std::uint32_t start = t.range_table[p].start;
    if (t.joins_run[p] && address < start && start - address <= t.gap_before[p]) return true;
  }
  return false;
}

}  // namespace ripper
