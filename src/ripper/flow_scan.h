#pragma once
// The first pass: walk code one instruction at a time, give every jump, loop and direct call
// target a label number, and collect the routines that direct calls reach.
#include <cstdint>
#include <string_view>

#include "ripper/instruction_bytes.h"
#include "ripper/rip_driver.h"

namespace ripper {

// The two walks differ only in how their progress lines are indented.
enum class Walk { main, routine };

// The most code the file may hold: MASM takes one segment of at most 64 KB. It also bounds a
// routine without a return.
inline constexpr std::uint32_t segment_code_limit = 0x10000;

// The most code MASM can make of the lines written for an instruction: a transfer given a label
// may grow (a conditional jump out of reach takes five bytes, a loop seven), a far call gains its
// push cs; any other line makes at most the bytes it came from.
std::uint32_t most_file_bytes(std::string_view text, const InstructionBytes& bytes);

// Decodes the instruction at the fetch cursor and records its jump, loop or call. Returns its
// length. Before the first call of a walk the caller has placed the cursor (fetch_count 0,
// disasm_ip 0, quiet) and set walk_base, walk_bytes 0 and walk_offset.
std::uint8_t scan_instruction(const RipContext& rip, Walk walk);

// Walks the routine at call_table[index] up to and including its first return (or to where the
// memory shows no code, or the file is full), and enters the piece in range_table (unless range_table is full: then the routine is not walked at all).
void rip_scan(const RipContext& rip, std::uint16_t index);

// Once piece `piece` of range_table is walked, the targets of its jumps that lie outside
// everything walked so far join call_table, to be traced like called routines: the file then
// holds the code every jump goes to. (Calls are entered as the scan meets them.)
void note_jump_targets(RipTables& tables, std::uint16_t piece);

// What the screen and the file say of a walk that ended early.
struct WalkEndText {
  WalkEnd end;
  const char* progress;  // the progress line
  const char* comment;   // the file's comment line says this and where the walk ends
};
// The texts of `end`, or nothing for a walk that ended where it should.
const WalkEndText* walk_end_text(WalkEnd end);

// Prints why the walk just finished ended early, if it did, and counts it for the report.
void say_why_the_walk_ended(console::Console& console, RipTables& tables);

// Records one jump or loop (`jump`), or call, to `target` in code segment `segment` from the
// instruction at `source`, `length` bytes long.
void record_label(RipTables& tables, std::uint32_t target, std::uint32_t source, bool jump,
                  std::uint16_t segment, std::uint8_t length);

// Some piece walked so far holds `address`.
bool inside_walked_code(const RipTables& tables, std::uint32_t address);

// A place to trace, unless call_table holds it already.
void note_walk(RipTables& tables, std::uint32_t target, std::uint16_t segment, bool by_jump);

// The targets of jumps and calls that lie inside an instruction walked so far join call_table:
// from there the processor reads other code. Whether any did.
bool note_targets_inside_instructions(RipTables& tables);

// An instruction the scan walked starts at `address`. Only such a place needs no walk of its
// own: inside an instruction the processor reads other code.
bool walked_from(const RipTables& tables, std::uint32_t address);

// The text of a return ends a routine: ret, retf, iret, with or without an operand.
bool ends_routine(std::string_view text);

}  // namespace ripper
