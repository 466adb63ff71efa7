#include "ripper/rip_driver.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "disasm/disasm.h"
#include "ripper/asm_file.h"
#include "ripper/flow_scan.h"
#include "ripper/label_index.h"
#include "ripper/labelled_output.h"
#include "ripper/piece_order.h"

namespace ripper {
namespace {

// Lines 1 to 3 go out as one text that has to fit the 70-byte line buffer with its zero.
constexpr std::string_view title_lines =
    ";\t\t\t\t MEMSNATCHER\n"
    ";\t\t\t    Ripped from memory by memsnatcher\n"
    "\n";
static_assert(title_lines.size() <= 69);
constexpr std::string_view segment_lines = "CSEG\tSEGMENT PUBLIC 'CODE'\n\tASSUME CS:CSEG\n";
constexpr std::string_view start_lines = "\nSTART_OF_RIP:\n";
constexpr std::string_view pinned_lines =
    "; Every piece of this segment stands at its own offset, and pieces of other segments\n"
    "; that such distances tie stand at theirs from each other: a jump lands inside code\n"
    "; whose bytes hold a distance between pieces.\n";
constexpr std::string_view end_lines = "CSEG\tENDS\nEND";

// printf-style, so that the compiler checks every message against its arguments.
__attribute__((format(printf, 2, 3))) void say(console::Console& console, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  console.console_vprintf(format, args);
  va_end(args);
  console.console_goto(1, console.console_cursor_y());
}

// After the ASSUME line, so that CSEG stays a 16-bit segment: MASM 5.10 rejects the 80186 to
// 80386 instructions without .386 (or takes "imul ax,bx,5" for "imul ax"), the system
// instructions without .386p, and puts a WAIT in front of every coprocessor instruction unless
// told of a .387. A rip of 8086 code gets neither.
void write_processor_lines(AsmFile& file, const ProcessorNeeds& needs) {
  if (needs.privileged)
    file.write(".386p\n");
  else if (needs.any())
    file.write(".386\n");
  if (needs.x87) file.write(".387\n");
}

void empty_tables(RipTables& t) {
  t.label_count = 0;
  t.next_label_number = 0;
  t.call_count = 0;
  t.call_table.fill(0);
  t.jumped_to.fill(false);
  t.defined.fill(false);
  t.needs = {};
  t.overflow = {};
  t.ends = {};
  t.code_bytes = 0;
  t.zero_run = 0;
  t.walked_starts.fill(0);
}

void report_full_tables(console::Console& console, const TableOverflow& overflow) {
  if (overflow.labels != 0)
    say(console, "Label table full: jumps and calls written as bytes: %u.\n",
        unsigned{overflow.labels});
  // A target turned away is not remembered, so calls and jumps are what can be counted: several
  // calls to one routine count several times.
  if (overflow.calls != 0)
    say(console, "Call table full: calls and jumps not followed: %u.\n", unsigned{overflow.calls});
  if (overflow.routines != 0)
    say(console, "Range table full: routines not traced: %u.\n", unsigned{overflow.routines});
}

// After the rip the progress lines are gone from the pop-up's window: what cut the rip short is
// said again at its end.
void report_walk_ends(console::Console& console, const WalkEnds& ends) {
  if (ends.no_code != 0)
    say(console, "Walks ended in memory that holds no code: %u.\n", unsigned{ends.no_code});
  if (ends.top_of_memory != 0)
    say(console, "Walks ended at FFFF:FFFF: %u.\n", unsigned{ends.top_of_memory});
  if (ends.segment_end != 0)
    say(console, "Walks ended at the end of their segment: %u.\n", unsigned{ends.segment_end});
  if (ends.segment_full)
    say(console, "64 KB of code, as much as one segment holds: routines not traced: %u.\n",
        unsigned{ends.left_untraced});
}

void place_main_cursor(const RipContext& rip, const RipRequest& request) {
  // The cursor moves to a higher segment when it reaches offset FFFFh, so an instruction near
  // the segment end reads on at the next linear address. Started on FFFFh itself it would wrap
  // to offset 0 instead; from the normalised address it reads on like every other.
  const platform::FarAddress start{request.segment, request.offset};
  rip.disasm.fetch_base =
      request.offset == 0xFFFF ? platform::FarAddress::normalised(start.linear()) : start;
  rip.disasm.fetch_count = 0;
  rip.disasm.disasm_ip = 0;
  rip.tables.walk_base = platform::FarAddress{request.segment, request.offset}.linear();
  rip.tables.walk_bytes = 0;
  rip.tables.walk_offset = request.offset;
  rip.tables.walk_segment = request.segment;
}

// "\tORG\t" and the offset as MASM reads a number.
void write_org_line(AsmFile& file, std::uint32_t offset) {
  char line[24];
  const int n = std::snprintf(line, sizeof line, offset >= 0xA000 ? "\tORG\t0%04Xh\n" : "\tORG\t%04Xh\n",
                              static_cast<unsigned>(offset));
  file.write(std::string_view(line, static_cast<std::size_t>(n)));
}

// The code lines of the file: the pieces the scan walked, in file_order.
void write_code(const RipContext& rip, AsmFile& file) {
  RipTables& t = rip.tables;
  // Pinned, the file counts from the segment's start, where the main range's ORG line puts it.
  t.file_bytes = t.pinned ? t.range_table[0].start - std::uint32_t{t.main_segment} * 16 : 0;
  t.defined.fill(false);
  t.short_ahead.fill(false);
  t.own_bytes.fill(false);
  t.far_form.fill(false);
  for (std::uint16_t k = 0; k < t.scanned_ranges; ++k) {
    const std::uint16_t piece = t.file_order[k];
    if (t.org_at[piece] != RipTables::no_org) {
      write_org_line(file, t.org_at[piece]);
      t.file_bytes = t.org_at[piece];
    }
    const std::uint32_t from = t.write_from[piece];
    if (t.gap_before[piece] != 0) write_run_gap(rip, file, from - t.gap_before[piece], from);
    emit_piece(rip, file, piece);
    const std::uint32_t to = t.write_to[piece];
    if (t.gap_after[piece] != 0) write_run_gap(rip, file, to, to + t.gap_after[piece]);
  }
}

}  // namespace

RipResult rip_code(const RipContext& rip, const RipRequest& request) {
  console::Console& console = rip.console;
  disasm::DisasmState& d = rip.disasm;
  RipTables& t = rip.tables;
  d.disasm_quiet = 1;
  if (request.end_offset < request.offset) {
    // The length would wrap round the segment; such a range is a typing slip, not a request to
    // rip 64 KB.
    say(console, "The end offset %04X lies below the start offset %04X: nothing ripped.\n",
        unsigned{request.end_offset}, unsigned{request.offset});
    return {};
  }

  // A rip that writes nowhere is no rip; saying "All done." then would be a lie.
  if (request.file_name.empty()) {
    say(console, "No file name given: nothing ripped.\n");
    return {};
  }
  AsmFile file(rip.services);
  file.create(request.file_name);
  if (!file.is_open()) {
    say(console, "Cannot create the file %.*s: nothing ripped.\n",
        static_cast<int>(request.file_name.size()), request.file_name.data());
    return {};
  }
  file.write(title_lines);
  file.write(segment_lines);

  place_main_cursor(rip, request);
  say(console, "Starting to rip at %04X:%04X...\n", unsigned{request.segment},
      unsigned{request.offset});
  const auto rip_length = static_cast<std::uint16_t>(request.end_offset - request.offset);
  t.range_table[0] = {t.walk_base, t.walk_base + rip_length};
  t.range_count = 1;
  empty_tables(t);
  t.main_segment = request.segment;

  // The main range: at least one instruction, and the last may reach past the end offset.
  t.range_labels[0].first = 0;
  t.walk_end = WalkEnd::open;
  std::uint8_t length = 0;
  do {
    length = scan_instruction(rip, Walk::main);
  } while (length != 0 && t.walk_end == WalkEnd::open && t.walk_bytes < rip_length);
  if (t.walk_end == WalkEnd::open) t.walk_end = WalkEnd::done;
  say_why_the_walk_ended(console, t);
  t.range_end[0] = t.walk_end;
  if (t.code_bytes >= segment_code_limit) {
    t.walk_end = WalkEnd::segment_full;
    say_why_the_walk_ended(console, t);
  }
  t.range_labels[0].end = t.label_count;
  t.main_bytes = t.walk_bytes;
  note_jump_targets(t, 0);

  // Routines found while tracing join the end of call_table, so the count is read afresh; then
  // the places inside instructions walked that jumps and calls go to, until none is left.
  std::uint16_t i = 0;
  do {
    for (; i < t.call_count; ++i) {
      if (walked_from(t, t.call_table[i])) continue;
      if (t.ends.segment_full) {
        ++t.ends.left_untraced;
        continue;
      }
      if (t.range_count == range_slots) {
        ++t.overflow.routines;
        continue;
      }
      const platform::FarAddress start = platform::FarAddress::normalised(t.call_table[i]);
      say(console, t.jumped_to[i] ? "Tracing jump to %04X:%04X...\n" : "Tracing call to %04X:%04X...\n",
          unsigned{start.segment}, unsigned{start.offset});
      rip_scan(rip, i);
      say(console, "Back from %04X:%04X...\n", unsigned{start.segment}, unsigned{start.offset});
    }
  } while (!t.ends.segment_full && note_targets_inside_instructions(t));
  t.scanned_ranges = t.range_count;
  write_processor_lines(file, t.needs);

  say(console, "Gathering data and dumping into file...\n");
  build_label_index(t);
  order_pieces(t);
  place_labels(rip);
  if (pin_pieces(rip)) {
    place_labels(rip);
    file.write(pinned_lines);
    write_org_line(file, request.offset);
  }
  file.write(start_lines);
  console.console_clear();
  // Whether a short form reaches a label further on depends on the forms of the lines between,
  // and so does the distance in a transfer written as its own bytes: runs into no file settle
  // them, each keeping the long form of those the one before found out of reach, and the length
  // of the far transfers it found in such a distance (lengths only grow, so the runs come to an
  // end). Should they not in time, every transfer to a label further on keeps its long form.
  t.out_of_reach.fill(false);
  t.keep_length.fill(false);
  constexpr int most_dry_runs = 16;
  int run = 0;
  for (;; ++run) {
    AsmFile dry(rip.services);
    write_code(rip, dry);
    if (!settle_forms(t)) break;
    if (run == most_dry_runs) {
      for (std::uint16_t slot = 0; slot < t.label_count; ++slot) t.out_of_reach[slot] = true;
      break;
    }
  }
  write_code(rip, file);

  file.write(end_lines);
  file.close();
  report_full_tables(console, t.overflow);
  report_walk_ends(console, t.ends);
  say(console, "All done.\n");
  return {true, !file.write_failed(), file.lines()};
}

}  // namespace ripper
