#pragma once
// The pinned layout: pieces written at the distances memory gives them, where a jump lands in
// bytes that hold a distance between pieces. Every piece of the main segment stands at its own
// offset. Pieces elsewhere that such distances tie (a kept transfer goes between them, they
// overlap or meet, or a short jump from a pinned piece reaches them) stand together in a frame
// of their own: at their distances from each other, counted round their 64 KB segment as IP
// counts, wherever the file's segment has room for them. The pieces that nothing ties go into
// the room left.
#include "ripper/rip_driver.h"

namespace ripper {

// Lays the pieces out so (file_order, write_from, write_to, gap_before, gap_after, org_at,
// same_frame), with order_pieces's write ranges and the label index built. False where the
// file's segment has no room for them.
bool lay_out_pinned(const RipContext& rip);

}  // namespace ripper
