/*
 * Sorts slot numbers by target and by source while label_table itself stays in place, then answers
 * address lookups from those two orders. The orders must be rebuilt after the table's entries
 * change. Plain lookups search by halving; the cursor pair, set by start_label_cursors, steps
 * forward through the same orders, so its addresses must never fall.
 */
#include "ripper/label_index.h"

#include <algorithm>

namespace ripper {

void build_label_index(RipTables& t) {
  const auto count = t.label_count;
  for (std::uint16_t i = 0; i < count; ++i) t.by_target[i] = t.by_source[i] = i;
  const auto& table = t.label_table;
  std::sort(t.by_target.begin(), t.by_target.begin() + count, [&](std::uint16_t a, std::uint16_t b) {
    return table[a].target != table[b].target ? table[a].target < table[b].target : a < b;
  });
  // std::sort may reorder equal keys, so the slot number breaks ties: of slots 2 and 5 with one
  // source, lookups find 2.
  std::sort(t.by_source.begin(), t.by_source.begin() + count, [&](std::uint16_t a, std::uint16_t b) {
    return table[a].source != table[b].source ? table[a].source < table[b].source : a < b;
  });
}

std::optional<std::uint16_t> label_from(const RipTables& t, std::uint32_t source) {
  const auto end = t.by_source.begin() + t.label_count;
  const auto at = std::lower_bound(t.by_source.begin(), end, source, [&](std::uint16_t slot, std::uint32_t s) {
    return t.label_table[slot].source < s;
  });
  // The search also stops at a larger source or at the end, where no slot may be read.
  if (at == end || t.label_table[*at].source != source) return std::nullopt;
  return *at;
}

// With targets 100, 100 and 140, asking for 101 gives 2, and 141 gives 3, which is label_count.
std::uint16_t first_target_at_or_after(const RipTables& t, std::uint32_t target) {
  const auto end = t.by_target.begin() + t.label_count;
  const auto at = std::lower_bound(t.by_target.begin(), end, target, [&](std::uint16_t slot, std::uint32_t v) {
    return t.label_table[slot].target < v;
  });
  return static_cast<std::uint16_t>(at - t.by_target.begin());
}

void start_label_cursors(RipTables& t, std::uint32_t start) {
  t.target_cursor = first_target_at_or_after(t, start);
  const auto end = t.by_source.begin() + t.label_count;
  t.source_cursor = static_cast<std::uint16_t>(
      std::lower_bound(t.by_source.begin(), end, start,
                       [&](std::uint16_t slot, std::uint32_t s) { return t.label_table[slot].source < s; }) -
      t.by_source.begin());
}

// The cursor stays on a match, so repeating a source finds it again, while a source below an
// earlier one is missed.
std::optional<std::uint16_t> next_label_from(RipTables& t, std::uint32_t source) {
  while (t.source_cursor < t.label_count && t.label_table[t.by_source[t.source_cursor]].source < source)
    ++t.source_cursor;
  if (t.source_cursor == t.label_count) return std::nullopt;
  const std::uint16_t slot = t.by_source[t.source_cursor];
  if (t.label_table[slot].source != source) return std::nullopt;
  return slot;
}

std::uint16_t next_target_at_or_after(RipTables& t, std::uint32_t target) {
  while (t.target_cursor < t.label_count && t.label_table[t.by_target[t.target_cursor]].target < target)
    ++t.target_cursor;
  return t.target_cursor;
}

}  // namespace ripper
