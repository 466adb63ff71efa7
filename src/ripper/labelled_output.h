#pragma once
// The second pass: walk the same code again and write each instruction as a line of the file,
// with a label line in front of every instruction that a jump or call of the scan goes to, and
// the operand of every direct jump, loop and call replaced by its target's label.
#include <cstdint>

#include "ripper/asm_file.h"
#include "ripper/flow_scan.h"
#include "ripper/rip_driver.h"

namespace ripper {

// Fifteen blanks stand in front of every instruction line.
inline constexpr std::uint8_t indent_blanks = 15;
// An instruction's text is filled with blanks to this many characters, and gets at least one.
inline constexpr std::uint8_t filled_text_chars = 28;

// Writes the lines of the instruction at the fetch cursor and returns its length. The cursor,
// walk_base, walk_bytes and the label index are set as for the scan of the same piece. A direct
// far call becomes push cs and a near call, which the callee's retf undoes.
std::uint8_t emit_instruction(const RipContext& rip, AsmFile& file);

// Finds, before anything is written, the instruction whose line will define each label: the
// first one in file order that holds its target. A jump written before that line (a forward one)
// must already name the distance into it.
void place_labels(const RipContext& rip);

// After the last line of range_table piece `piece`: a comment line saying why its walk ended
// early, when it did.
void write_walk_end(const RipContext& rip, AsmFile& file, std::uint16_t piece);

// After a run of the output pass: each transfer that took a short form to a label further on
// and does not reach it is marked out of reach, and each far call or jump between a transfer
// written as its own bytes and that transfer's label is marked to keep its length. Whether any
// was newly marked.
bool settle_forms(RipTables& tables);

// Writes range_table piece `piece` as the scan walked it: its part [write_from, write_to).
void emit_piece(const RipContext& rip, AsmFile& file, std::uint16_t piece);

// Writes the bytes [from, to) between two pieces of a run as data, with the labels of the places
// among them.
void write_run_gap(const RipContext& rip, AsmFile& file, std::uint32_t from, std::uint32_t to);

// Labels named by the jumps and calls of range_table piece `piece` whose targets lie outside
// everything walked: each is defined once, at the start of the first piece that names it when
// the target lies below that piece, at its end otherwise, so that the file assembles and every
// such jump still goes the same way.
enum class PieceEdge { start, end };
void define_outside_labels(const RipContext& rip, AsmFile& file, std::uint16_t piece,
                           PieceEdge edge, std::uint32_t piece_start);

}  // namespace ripper
