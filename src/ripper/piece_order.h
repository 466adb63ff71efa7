#pragma once
// The order of the file's pieces: the main range first, each piece with the pieces that lie
// close behind it in memory, in address order, so that no distance between them changes.
#include <cstdint>

#include "ripper/rip_tables.h"

namespace ripper {

// The most bytes of data written between two pieces of one run. A kept near call or jump may
// need a distance across the whole segment, but data takes room in the one segment the file's
// code must fit in, and a run stretched far keeps fewer others: 4 KB bridges the gaps between
// the routines of real programs.
inline constexpr std::uint32_t most_gap_bytes = 4096;

// The end of piece `piece` as the scan walked it: the main range's last instruction may reach
// past its end offset, or its walk end before it.
std::uint32_t piece_end(const RipTables& t, std::uint16_t piece);

// Fills file_order, joins_run and gap_before for the scanned_ranges pieces of range_table, with
// the label index built. A run starts at a piece and goes on with the next piece up in memory
// that starts at most most_gap_bytes past the run's end, where the segment has room for the data
// and a transfer that a jump lands inside goes across: only there does the file need the
// distance kept, and elsewhere it writes no data. The main range starts a run of its own, so
// the file starts where the user asked; a piece that starts inside a run ends it when it reaches
// past the run's end, since no data may stand for bytes a piece holds as code.
void order_pieces(RipTables& t);

// Whether `address` lies in data the file writes between two pieces of a run.
bool in_run_gap(const RipTables& t, std::uint32_t address);

}  // namespace ripper
