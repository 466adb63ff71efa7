#pragma once
// The output pass looks up every instruction's address among the label entries twice, as a
// target and as a source. The scan's entries do not change during that pass, so they are sorted
// once into two orders, and a lookup costs a binary search instead of a walk over 1023 slots.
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

}  // namespace ripper
