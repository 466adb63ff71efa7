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
  bool jump = false;         // a jump or loop, not a call
  std::uint16_t segment = 0;  // the segment the code at the target runs in: CS there
  std::uint8_t length = 0;    // of the instruction
};

// A piece of memory already walked: start <= a < end, linear addresses.
struct WalkedRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// As many labels as four decimal digits can name: a jump or call left without a label can only
// be written as its bytes, which reach elsewhere once the code around them is assembled to
// other lengths, and the real programs a rip follows through meet thousands. A place not traced
// for want of a slot leaves its jumps and calls going to a label that stands elsewhere; the
// largest programs of the corpus, followed through, need some hundreds.
inline constexpr std::size_t label_slots = 9999;
inline constexpr std::size_t call_slots = 4095;
inline constexpr std::size_t range_slots = 4095;

// What a table turned away during the current rip, so the driver can say so at the end. In memory
// that holds no code, 255 walks of 64 KB each can meet millions of jumps: more than 16 bits count.
struct TableOverflow {
  std::uint32_t labels = 0;    // jumps and calls that got no label
  std::uint32_t calls = 0;     // calls and jumps whose targets found no call_table slot
  std::uint32_t routines = 0;  // routines left untraced because range_table was full
  bool any() const { return labels != 0 || calls != 0 || routines != 0; }
};

// What the walked code asks of the assembler beyond the 8086's instruction set.
struct ProcessorNeeds {
  bool i386 = false;  // 186 to 486 instructions, 32-bit registers or prefixes
  bool x87 = false;   // coprocessor instructions
  bool privileged = false;  // the protected-mode system instructions, which MASM takes after .386p
  // The file then says .386 (or .386p), which changes how MASM encodes some jumps.
  bool any() const { return i386 || x87 || privileged; }
};

// Why the walk of a piece ended where it did.
enum class WalkEnd : std::uint8_t {
  open,           // still walking
  done,           // the main range's end, or a routine's return
  zero_filled,    // memory of zeros, not code
  invalid,        // an encoding the processor refuses
  top_of_memory,  // the next instruction would run past FFFF:FFFF
  segment_end,    // the next instruction would run past offset FFFFh of the routine's segment
  segment_full,   // the file holds as much code as one segment can
  // A walk from inside an instruction walked before met an instruction of that walk (from there
  // on it reads the same code) or left the code walked before.
  realigned,
};

// How the walks of a rip ended, for the report at its end.
struct WalkEnds {
  std::uint32_t no_code = 0;          // walks that met memory without code
  std::uint32_t top_of_memory = 0;
  std::uint32_t segment_end = 0;
  bool segment_full = false;
  std::uint32_t left_untraced = 0;    // routines not traced once the segment was full
};

// The label_table slots that the scan of one piece filled, [first, end): the output pass looks
// there for the targets that lie outside everything walked.
struct PieceLabels {
  std::uint16_t first = 0;
  std::uint16_t end = 0;
};

// The first megabyte and the 64 KB above it that segment FFFFh reaches.
inline constexpr std::uint32_t walked_starts_limit = 0x110000;

struct RipTables {
  std::array<LabelEntry, label_slots> label_table{};
  std::uint16_t label_count = 0;
  std::uint16_t next_label_number = 0;

  // Start addresses of routines to trace, in the order found, without duplicates: the targets of
  // direct calls, and of jumps, which are followed the same way so that the file holds the code
  // every jump goes to.
  std::array<std::uint32_t, call_slots> call_table{};
  std::array<bool, call_slots> jumped_to{};  // the slot was found as a jump's target
  // CS at each slot's start: a far transfer's segment, or that of the code a near one is in.
  // IP wraps round it, so near targets are found in it.
  std::array<std::uint16_t, call_slots> call_segment{};
  std::uint16_t call_count = 0;

  std::array<WalkedRange, range_slots> range_table{};
  std::uint16_t range_count = 0;
  // A bit per linear address below walked_starts_limit: an instruction the scan walked starts
  // there. A place inside one is read at another alignment, as other code, and is traced too.
  std::array<std::uint64_t, walked_starts_limit / 64> walked_starts{};

  // The piece being walked: its first byte, and the bytes walked so far. The walk keeps its own
  // count because the fetch cursor starts its count again when it moves to a higher segment.
  std::uint32_t walk_base = 0;
  std::uint32_t walk_bytes = 0;
  std::uint16_t walk_segment = 0;  // CS of the piece being walked
  std::uint16_t walk_offset = 0;  // offset of the cursor's first place, for the progress lines
  std::uint16_t main_segment = 0;  // the segment the user entered, for naming places in the file

  // Filled by the scan for the output pass.
  std::array<PieceLabels, range_slots> range_labels{};  // by range_table slot
  std::uint16_t scanned_ranges = 0;            // range_count at the end of the scan
  std::uint32_t main_bytes = 0;                // bytes the scan walked in the main range
  // The order the file writes the pieces of range_table in. A transfer that a jump lands inside
  // (or that code read from inside an instruction holds) keeps its bytes, and with them its
  // distance: where one goes from piece to piece, pieces that lie close in memory are written as
  // one run in address order, the bytes between them as data. By piece: whether it joins the run
  // of the piece before it in the file, and the bytes of data written in front of it.
  std::array<std::uint16_t, range_slots> file_order{};
  std::array<bool, range_slots> joins_run{};
  // By label_table slot: the file keeps the transfer's bytes, so its distance must stay.
  std::array<bool, label_slots> kept_distance{};
  std::array<std::uint16_t, range_slots> gap_before{};
  // Where no joining of runs keeps every such distance, the file pins its pieces: each piece of
  // the main segment stands at its own offset (an ORG line in front where the data between would
  // be long), so every distance inside that segment is the one in memory, and pieces elsewhere
  // that such distances tie stand in a frame of their own at their distances from each other
  // (pinned_layout.h); the others go where the segment has room. Each byte is then
  // written once: of a piece that overlaps code written before it, the file writes the code
  // [write_from, write_to), with the bytes of an instruction cut at either end as data
  // (gap_before bytes in front of write_from, gap_after behind write_to). The lines of the code
  // that hides the rest are written as their bytes where it is read at another alignment
  // (exact_ranges), since the processor reads those bytes both ways.
  bool pinned = false;
  std::array<std::uint32_t, range_slots> write_from{};
  std::array<std::uint32_t, range_slots> write_to{};
  std::array<std::uint16_t, range_slots> gap_after{};
  std::array<std::uint32_t, range_slots> org_at{};  // offset an ORG line sets in front, or no_org
  std::array<bool, range_slots> left_out{};  // holds no code, reached by far transfers only
  static constexpr std::uint32_t no_org = 0xFFFFFFFF;
  // By label_table slot: the transfer and its target stand in one frame of pinned pieces (the
  // main segment's, or that of pieces elsewhere which kept distances tie), at the distance they
  // have in memory.
  std::array<bool, label_slots> same_frame{};
  std::array<WalkedRange, range_slots> exact_ranges{};
  std::uint16_t exact_count = 0;
  // The walk under way: why it ended, the zero-byte instructions it has just met in a row, and
  // the most code the file can hold for every instruction walked so far.
  WalkEnd walk_end = WalkEnd::open;
  std::uint8_t zero_run = 0;
  std::uint32_t code_bytes = 0;
  std::array<WalkEnd, range_slots> range_end{};  // by range_table slot, as the scan found it
  WalkEnds ends{};
  ProcessorNeeds needs{};
  TableOverflow overflow{};

  // The output pass's lookups: label_table slots ordered by target and by source (equal keys
  // by slot, so the first match is the one a search from slot 0 would find), and the label
  // numbers already defined in the file.
  std::array<std::uint16_t, label_slots> by_target{};
  std::array<std::uint16_t, label_slots> by_source{};
  std::array<bool, label_slots> defined{};
  // By label number: how far into the instruction whose line defines the label its target lies
  // (0 for a target on an instruction's first byte).
  std::array<std::uint8_t, label_slots> label_distance{};
  // Positions in by_target and by_source at the instruction being written: within a piece the
  // addresses only grow, so each lookup moves on from the last.
  std::uint16_t target_cursor = 0;
  std::uint16_t source_cursor = 0;
  // Where the output pass stands: an estimate of the bytes of code MASM makes of the lines
  // written so far (never less than it makes), the estimate at each defined label, and the end
  // of the piece being written (its last instruction's end) as the scan found it.
  std::uint32_t file_bytes = 0;
  std::array<std::uint32_t, label_slots> label_at{};
  std::uint32_t piece_end = 0;
  // By label_table slot, settled by dry runs of the output pass before the file is written: the
  // transfers to a label further on that took a short form, where that form ends, and those a
  // run found out of reach, which keep their long form from then on.
  std::array<bool, label_slots> short_ahead{};
  std::array<std::uint32_t, label_slots> short_ahead_end{};
  std::array<bool, label_slots> out_of_reach{};
  // Likewise the transfers written as their own bytes because a jump lands inside them, where
  // they end; and the far calls and jumps, where they start, and those that stand between
  // such a transfer and its label, which keep their length from then on.
  std::array<bool, label_slots> own_bytes{};
  std::array<std::uint32_t, label_slots> own_bytes_end{};
  std::array<bool, label_slots> far_form{};
  std::array<std::uint32_t, label_slots> far_at{};
  std::array<bool, label_slots> keep_length{};
};

}  // namespace ripper
