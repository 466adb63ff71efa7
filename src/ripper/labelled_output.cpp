#include "ripper/labelled_output.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "disasm/disasm.h"
#include "ripper/instruction_bytes.h"
#include "ripper/encoded_instruction.h"
#include "ripper/flow_scan.h"
#include "ripper/label_index.h"
#include "ripper/labelled_transfer.h"
#include "ripper/line_text.h"
#include "ripper/masm_form.h"
#include "ripper/piece_order.h"
#include "ripper/text_columns.h"

namespace ripper {
namespace {

void write_label_line(AsmFile& file, std::uint16_t number) {
  char line[16];
  const int n = std::snprintf(line, sizeof line, "Label%04d:\n", number);
  file.write(std::string_view(line, static_cast<std::size_t>(n)));
}

// A place the file names in a comment, as an address in the segment the user entered when it
// lies in that segment.
platform::FarAddress place_name(const RipTables& t, std::uint32_t linear) {
  const std::uint32_t base = std::uint32_t{t.main_segment} * 16;
  if (linear >= base && linear - base <= 0xFFFF)
    return {t.main_segment, static_cast<std::uint16_t>(linear - base)};
  return platform::FarAddress::normalised(linear);
}

// A label standing in for a place that was not ripped says where that place is.
void write_outside_label_line(const RipTables& t, AsmFile& file, std::uint16_t number,
                              std::uint32_t target) {
  const platform::FarAddress at = place_name(t, target);
  char line[48];
  const int n = std::snprintf(line, sizeof line, "Label%04d:\t\t; not ripped: %04X:%04X\n", number,
                              at.segment, at.offset);
  file.write(std::string_view(line, static_cast<std::size_t>(n)));
}

// Every label whose target lies in [from, to), each once in the whole file: an instruction at a
// place that several jumps reach gets one label line, and code written twice (a routine that
// runs into another) defines its labels the first time only. A target inside an instruction is
// defined on that instruction's line; the result says whether one was.
bool define_labels_in(RipTables& t, AsmFile& file, std::uint32_t from, std::uint32_t to) {
  bool inside = false;
  for (std::uint16_t i = next_target_at_or_after(t, from); i < t.label_count; ++i) {
    const LabelEntry& e = t.label_table[t.by_target[i]];
    if (e.target >= to) break;
    if (t.defined[e.number]) continue;
    t.defined[e.number] = true;
    t.label_at[e.number] = t.file_bytes;
    write_label_line(file, e.number);
    inside = inside || e.target != from;
  }
  return inside;
}

void write_instruction_line(AsmFile& file, std::string_view text) {
  file.write_filled(indent_blanks, text, filled_text_chars);
}

bool direct_far_call(std::string_view text) {
  return direct_call(text) && char_at(text, far_colon_column, ':');
}

}  // namespace

bool settle_forms(RipTables& t) {
  // A short jump reaches 127 bytes on from its end.
  constexpr std::uint32_t short_reach_ahead = 127;
  bool changed = false;
  const auto label_place = [&](std::uint16_t slot) {
    const std::uint16_t number = t.label_table[slot].number;
    return t.label_at[number] + t.label_distance[number];
  };
  // Far transfers between a transfer that keeps its own bytes and its label.
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    if (!t.own_bytes[slot]) continue;
    t.own_bytes[slot] = false;
    const std::uint32_t end = t.own_bytes_end[slot];
    const std::uint32_t to = label_place(slot);
    const std::uint32_t low = end < to ? end : to;
    const std::uint32_t high = end < to ? to : end;
    for (std::uint16_t far = 0; far < t.label_count; ++far)
      if (t.far_form[far] && !t.keep_length[far] && t.far_at[far] >= low && t.far_at[far] < high) {
        t.keep_length[far] = true;
        changed = true;
      }
  }
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    if (!t.short_ahead[slot]) continue;
    t.short_ahead[slot] = false;
    const std::uint32_t to = label_place(slot);
    const std::uint32_t end = t.short_ahead_end[slot];
    const bool reaches = t.defined[t.label_table[slot].number] && to >= end && to - end <= short_reach_ahead;
    if (!reaches && !t.out_of_reach[slot]) {
      t.out_of_reach[slot] = true;
      changed = true;
    }
  }
  return changed;
}

void write_walk_end(const RipContext& rip, AsmFile& file, std::uint16_t piece) {
  const RipTables& t = rip.tables;
  const WalkEndText* why = walk_end_text(t.range_end[piece]);
  if (why == nullptr) return;
  const platform::FarAddress at = place_name(t, t.walk_base + t.walk_bytes);
  char line[96];
  const int n = std::snprintf(line, sizeof line, "; %s: the walk ends at %04X:%04X\n", why->comment,
                              at.segment, at.offset);
  file.write(std::string_view(line, static_cast<std::size_t>(n)));
}

void place_labels(const RipContext& rip) {
  RipTables& t = rip.tables;
  std::array<bool, label_slots> placed{};
  t.label_distance.fill(0);
  for (std::uint16_t k = 0; k < t.scanned_ranges; ++k) {
    const std::uint16_t piece = t.file_order[k];
    walk_piece(rip, piece, [&](std::uint32_t address, std::uint8_t length) {
      // Only the lines written: bytes written as data get their labels on their own byte.
      if (address < t.write_from[piece] || address >= t.write_to[piece]) return;
      for (std::uint16_t i = first_target_at_or_after(t, address); i < t.label_count; ++i) {
        const LabelEntry& e = t.label_table[t.by_target[i]];
        if (e.target >= address + length) break;
        if (placed[e.number]) continue;
        placed[e.number] = true;
        t.label_distance[e.number] = static_cast<std::uint8_t>(e.target - address);
      }
    });
  }
}

void define_outside_labels(const RipContext& rip, AsmFile& file, std::uint16_t piece,
                           PieceEdge edge, std::uint32_t piece_start) {
  RipTables& t = rip.tables;
  const PieceLabels slots = t.range_labels[piece];
  for (std::uint16_t slot = slots.first; slot < slots.end; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    // A place in the data between the pieces of a run gets its label where it stands.
    if (t.defined[e.number] || inside_walked_code(t, e.target) || in_run_gap(t, e.target)) continue;
    // At the end every one still left lies behind the piece.
    if (edge == PieceEdge::start && e.target >= piece_start) continue;
    t.defined[e.number] = true;
    t.label_at[e.number] = t.file_bytes;
    write_outside_label_line(t, file, e.number, e.target);
  }
}

namespace {

// A transfer read from inside the instruction at `address` (code walked at another alignment)
// keeps its distance in the bytes written there: where it ends in the file, for settle_forms.
void note_transfers_inside(RipTables& t, std::uint32_t address, std::uint8_t length, std::uint32_t line_start) {
  for (std::uint32_t at = address + 1; at < address + length; ++at) {
    const auto slot = label_from(t, at);
    if (!slot || !t.kept_distance[*slot] || t.own_bytes[*slot]) continue;
    t.own_bytes[*slot] = true;
    t.own_bytes_end[*slot] = line_start + (at - address) + t.label_table[*slot].length;
  }
}

std::uint8_t emit_lines(const RipContext& rip, AsmFile& file) {
  disasm::DisasmState& d = rip.disasm;
  RipTables& t = rip.tables;
  const std::uint32_t address = t.walk_base + t.walk_bytes;
  const std::uint8_t length = disasm::disasm_line(d);
  drop_repeat_prefix(d);
  t.walk_bytes += length;
  // A jump lands inside it, or a pinned piece reads its bytes at another alignment: only its
  // own bytes keep that place as the processor reads it.
  const bool jumped_into =
      define_labels_in(t, file, address, address + length) || read_two_ways(t, address, length);
  const InstructionBytes bytes(*d.memory, address, length);

  const EncodedInstruction encoded = encoded_instruction(bytes.view());
  const disasm::Transfer transfer = encoded.facts->transfer;
  const bool far = transfer == disasm::Transfer::far_call || transfer == disasm::Transfer::far_jump;
  const auto slot = next_label_from(t, address);
  if (far && slot && (jumped_into || in_left_out_piece(t, t.label_table[*slot].target)) &&
      (direct_jump(text_of(d)) || direct_call(text_of(d)))) {
    // Its bytes are also the code a jump runs, segment and all: the far address as it was, which
    // reaches the code pinned at its own offset where the file is loaded at the main segment.
    LineText text;
    bytes_form(bytes.view(), text);
    write_instruction_line(file, text.view());
    t.file_bytes += length;
    return length;
  }
  if (direct_far_call(text_of(d))) {
    // The far call becomes a near one: cs pushed first leaves the return the callee's retf
    // takes. "push", four blanks, "cs" and 19 blanks: the line as the rip has always written it.
    file.write("               push    cs                   \n");
    t.file_bytes += 1;
  }
  // A label recorded here belongs to this instruction only if it is a transfer the scan labels:
  // walks that reach the same bytes across different segment ends can read them differently.
  const std::string_view shown = text_of(d);
  if (!slot || d.out_ptr < operand_column || !(direct_jump(shown) || direct_call(shown))) {
    LineText text;
    // MASM may encode the instruction otherwise, without a prefix the processor ignores.
    if (jumped_into)
      bytes_form(bytes.view(), text);
    else
      masm_form(text_of(d), bytes.view(), text);
    write_instruction_line(file, text.view());
    t.file_bytes += length;
    return length;
  }
  // The operand becomes exactly the label's name, whatever it was.
  const LabelEntry& entry = t.label_table[*slot];
  std::memcpy(d.out_buf + operand_column, "Label", 5);
  d.out_buf[operand_column + 5] = '\0';
  d.out_ptr = operand_column + 5;
  disasm::out_printf(d, "%04d", entry.number);
  // A target inside an instruction: the label stands on the instruction's line.
  if (t.label_distance[entry.number] != 0)
    disasm::out_printf(d, "+%u", unsigned{t.label_distance[entry.number]});

  TransferReach reach;
  reach.jumped_into = jumped_into;
  // Pinned, every line keeps the length of its code.
  reach.keep_length = t.keep_length[*slot] || t.pinned;
  reach.original_distance = t.pinned && t.same_frame[*slot];
  if (t.defined[entry.number]) {
    reach.behind = true;
    reach.back_bytes = t.file_bytes + 2 - t.label_at[entry.number];
  } else {
    // Further on: a short form reaches, unless a dry run of this pass found it does not.
    reach.ahead_in_piece = !t.out_of_reach[*slot];
  }
  TransferLines lines;
  labelled_transfer(text_of(d), bytes.view(), {t.needs.any()}, reach, lines);
  // Where each far transfer stands, and each transfer written as its own bytes ends, and where
  // a short form to a label further on ends; code written twice writes a transfer twice, and its
  // first copy stands furthest from a label further on.
  if ((transfer == disasm::Transfer::far_call || transfer == disasm::Transfer::far_jump) &&
      !t.far_form[*slot]) {
    t.far_form[*slot] = true;
    t.far_at[*slot] = t.file_bytes;
  }
  for (std::uint8_t i = 0; i < lines.count; ++i) write_instruction_line(file, lines.line[i].view());
  t.file_bytes += lines.bytes;
  if (reach.ahead_in_piece && !t.short_ahead[*slot]) {
    t.short_ahead[*slot] = true;
    t.short_ahead_end[*slot] = t.file_bytes;
  }
  if (lines.own_bytes && reach.jumped_into && !t.own_bytes[*slot]) {
    t.own_bytes[*slot] = true;
    t.own_bytes_end[*slot] = t.file_bytes;
  }
  return length;
}

}  // namespace

std::uint8_t emit_instruction(const RipContext& rip, AsmFile& file) {
  RipTables& t = rip.tables;
  const std::uint32_t address = t.walk_base + t.walk_bytes;
  const std::uint32_t line_start = t.file_bytes;
  const std::uint8_t length = emit_lines(rip, file);
  note_transfers_inside(t, address, length, line_start);
  return length;
}

void write_run_gap(const RipContext& rip, AsmFile& file, std::uint32_t from, std::uint32_t to) {
  RipTables& t = rip.tables;
  // Short lines, and a new one at every label, so that each label stands on its byte.
  constexpr std::uint32_t bytes_a_line = 8;
  start_label_cursors(t, from);
  for (std::uint32_t at = from; at < to;) {
    define_labels_in(t, file, at, at + 1);
    std::uint32_t end = to - at < bytes_a_line ? to : at + bytes_a_line;
    const std::uint16_t next = next_target_at_or_after(t, at + 1);
    if (next < t.label_count && t.label_table[t.by_target[next]].target < end)
      end = t.label_table[t.by_target[next]].target;
    const InstructionBytes bytes(*rip.disasm.memory, at, end - at);
    LineText text;
    bytes_form(bytes.view(), text);
    write_instruction_line(file, text.view());
    t.file_bytes += end - at;
    at = end;
  }
}

void emit_piece(const RipContext& rip, AsmFile& file, std::uint16_t piece) {
  RipTables& t = rip.tables;
  disasm::DisasmState& d = rip.disasm;
  t.walk_base = t.range_table[piece].start;
  d.fetch_base = piece_cursor(t, piece);
  d.fetch_count = 0;
  // Relative targets are rendered as in the scan, though every one of them becomes a label.
  d.disasm_ip = 0;
  t.walk_bytes = 0;
  t.walk_offset = d.fetch_base.offset;
  t.piece_end = piece_end(t, piece);  // the last instruction may reach past a range's end
  // Code written before holds the instructions in front of write_from.
  while (t.walk_base + t.walk_bytes < t.write_from[piece]) {
    const std::uint8_t length = disasm::disasm_line(d);
    if (length == 0) return;
    t.walk_bytes += length;
  }
  start_label_cursors(t, t.walk_base + t.walk_bytes);
  define_outside_labels(rip, file, piece, PieceEdge::start, t.walk_base);
  // The instructions the scan walked, however its walk ended.
  while (t.walk_base + t.walk_bytes < t.write_to[piece] && emit_instruction(rip, file) != 0) {
  }
  if (t.write_to[piece] == t.piece_end && t.write_from[piece] < t.write_to[piece]) write_walk_end(rip, file, piece);
  define_outside_labels(rip, file, piece, PieceEdge::end, t.walk_base);
}

}  // namespace ripper
