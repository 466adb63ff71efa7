#pragma once
// The order of the file's pieces: the main range first, each piece with the pieces that lie
// close behind it in memory, in address order, so that no distance between them changes; or,
// where that does not keep every distance the bytes hold, each piece of the main segment pinned
// at its own offset (pinned_layout.h).
#include <cstdint>

#include "disasm/disasm.h"
#include "platform/memory.h"
#include "ripper/rip_driver.h"
#include "ripper/rip_tables.h"

namespace ripper {

// The most bytes of data written between two pieces of one run. A kept near call or jump may
// need a distance across the whole segment, but data takes room in the one segment the file's
// code must fit in, and a run stretched far keeps fewer others: 4 KB bridges the gaps between
// the routines of real programs.
inline constexpr std::uint32_t most_gap_bytes = 4096;

// How many bytes of distance the transfer of a label entry ends in: 1 or 2 (0: not a relative
// one, or a 32-bit distance).
std::size_t distance_width(const RipContext& rip, const LabelEntry& e);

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

// Whether `address` lies in data the file writes between two pieces of a run, or in front of or
// behind the part of a pinned piece written as code.
bool in_run_gap(const RipTables& t, std::uint32_t address);

// Where the scan's walk of piece `piece` started.
platform::FarAddress piece_cursor(const RipTables& t, std::uint16_t piece);

// Calls visit(address, length) for each instruction of piece `piece`, as the scan walked it.
template <class Visit>
void walk_piece(const RipContext& rip, std::uint16_t piece, Visit&& visit) {
  disasm::DisasmState& d = rip.disasm;
  const RipTables& t = rip.tables;
  d.fetch_base = piece_cursor(t, piece);
  d.fetch_count = 0;
  d.disasm_ip = 0;
  const std::uint32_t start = t.range_table[piece].start;
  const std::uint32_t bytes = piece_end(t, piece) - start;
  for (std::uint32_t walked = 0; walked < bytes;) {
    const std::uint8_t length = disasm::disasm_line(d);
    if (length == 0) break;
    visit(start + walked, length);
    walked += length;
  }
}

// With the labels placed for the order of order_pieces: where a distance the file must keep
// still changes (a transfer whose bytes are kept goes from one run to another, code that a jump
// lands inside is written twice, or code read from inside an instruction runs past the lines
// that hold it), pins the pieces instead (RipTables::pinned), when the segment has room for them
// at their own offsets. Either way it finds the lines that code read at another alignment shares
// (read_two_ways), and leaves out the pieces of no code that only far transfers written as their
// bytes reach. Whether it pinned; the labels must then be placed again.
bool pin_pieces(const RipContext& rip);

// Whether `address` lies in a piece the file leaves out, which far transfers written as their
// own bytes reach where it lies.
bool in_left_out_piece(const RipTables& t, std::uint32_t address);

// Whether the lines of [address, address + length) must be the code's own bytes: a pinned piece
// is read there at another alignment too.
bool read_two_ways(const RipTables& t, std::uint32_t address, std::uint32_t length);

}  // namespace ripper
