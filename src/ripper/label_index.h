#pragma once
// The output pass looks up every instruction's address among the label entries twice, as a
// target and as a source. The scan's entries do not change during that pass, so they are sorted
// once into two orders, and a lookup costs a binary search instead of a walk over all the slots.
#include <cstdint>
#include <optional>

#include "ripper/rip_tables.h"

namespace ripper {

// Orders label_table slots 0 to label_count - 1 by target and by source, equal keys by slot.
void build_label_index(RipTables& tables);

// The first slot (counted from 0) whose source is `source`.
std::optional<std::uint16_t> label_from(const RipTables& tables, std::uint32_t source);

// Position in `by_target` of the first entry whose target is not below `target`.
std::uint16_t first_target_at_or_after(const RipTables& tables, std::uint32_t target);

// The cursors of a walk over addresses that only grow, from `start` on.
void start_label_cursors(RipTables& tables, std::uint32_t start);
// As label_from and first_target_at_or_after, for the next address of that walk.
std::optional<std::uint16_t> next_label_from(RipTables& tables, std::uint32_t source);
std::uint16_t next_target_at_or_after(RipTables& tables, std::uint32_t target);

}  // namespace ripper
