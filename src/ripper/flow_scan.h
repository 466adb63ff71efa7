#pragma once
// The first pass: walk code one instruction at a time, give every jump, loop and direct call
// target a label number, and collect the routines that direct calls reach.
#include <cstdint>
#include <string_view>

#include "ripper/rip_driver.h"

namespace ripper {

// The two walks differ only in how their progress lines are indented.
enum class Walk { main, routine };

// A routine walk ends at the first return; one that finds none stops after a segment's worth of
// bytes, the most a routine can span without leaving its segment.
inline constexpr std::uint32_t routine_bytes_limit = 0x10000;

// Decodes the instruction at the fetch cursor and records its jump, loop or call. Returns its
// length. Before the first call of a walk the caller has placed the cursor (fetch_count 0,
// disasm_ip 0, quiet) and set walk_base, walk_bytes 0 and walk_offset.
std::uint8_t scan_instruction(const RipContext& rip, Walk walk);

// Walks the routine at call_table[index] up to and including its first return, and enters the
// piece in range_table (unless range_table is full: then the routine is not walked at all).
void rip_scan(const RipContext& rip, std::uint16_t index);

// Records one jump, loop or call to `target` from the instruction at `source`.
void record_label(RipTables& tables, std::uint32_t target, std::uint32_t source);

// Some range_table slot below range_count holds `address`.
bool covered(const RipTables& tables, std::uint32_t address);

// The text of a return ends a routine: ret, retf, iret, with or without an operand.
bool ends_routine(std::string_view text);

}  // namespace ripper
