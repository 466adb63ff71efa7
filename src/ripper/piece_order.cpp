#include "ripper/piece_order.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "ripper/encoded_instruction.h"
#include "ripper/flow_scan.h"
#include "ripper/instruction_bytes.h"
#include "ripper/label_index.h"
#include "ripper/pinned_layout.h"

namespace ripper {

std::uint32_t piece_end(const RipTables& t, std::uint16_t piece) {
  return piece == 0 ? t.range_table[0].start + t.main_bytes : t.range_table[piece].end;
}

std::size_t distance_width(const RipContext& rip, const LabelEntry& e) {
  const InstructionBytes code(*rip.disasm.memory, e.source, e.length);
  return encoded_instruction(code.view()).distance_bytes(code.size);
}

namespace {

// A jump lands inside the transfer of label_table slot `slot`: the file writes its bytes as they
// are, so the distance to its target must stay as it was.
bool jumped_into(const RipTables& t, std::uint16_t slot) {
  const LabelEntry& e = t.label_table[slot];
  const std::uint16_t next = first_target_at_or_after(t, e.source + 1);
  return next < t.label_count && t.label_table[t.by_target[next]].target < e.source + e.length;
}

// Marks the transfers whose bytes the file keeps, distance and all: a jump lands inside them, or
// they lie in code read from inside an instruction, which the lines holding it write as bytes.
void mark_kept_distances(RipTables& t) {
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    bool hidden = false;
    for (std::uint16_t p = 0; p < t.scanned_ranges && !hidden; ++p)
      hidden = t.range_end[p] == WalkEnd::realigned && e.source >= t.range_table[p].start && e.source < piece_end(t, p);
    t.kept_distance[slot] = hidden || jumped_into(t, slot);
  }
}

// Whether such a transfer goes from below `low` to `high` or above, or the other way.
bool kept_distance_across(const RipTables& t, std::uint32_t low, std::uint32_t high) {
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    const bool across = (e.source < low && e.target >= high) || (e.target < low && e.source >= high);
    if (across && t.kept_distance[slot]) return true;
  }
  return false;
}

}  // namespace

void order_pieces(RipTables& t) {
  const std::uint16_t count = t.scanned_ranges;
  std::array<std::uint16_t, range_slots> by_start{};
  for (std::uint16_t i = 0; i < count; ++i) by_start[i] = i;
  std::sort(by_start.begin(), by_start.begin() + count, [&](std::uint16_t a, std::uint16_t b) {
    return t.range_table[a].start != t.range_table[b].start ? t.range_table[a].start < t.range_table[b].start
                                                            : a < b;
  });
  constexpr std::uint16_t none = range_slots;
  std::array<std::uint16_t, range_slots> next_in_run{};
  next_in_run.fill(none);
  t.joins_run.fill(false);
  t.gap_before.fill(0);
  t.gap_after.fill(0);
  t.org_at.fill(RipTables::no_org);
  t.pinned = false;
  t.exact_count = 0;
  t.left_out.fill(false);
  t.same_frame.fill(false);
  for (std::uint16_t p = 0; p < count; ++p) {
    t.write_from[p] = t.range_table[p].start;
    // Code read from inside an instruction until it meets that code again: the lines that hold
    // it stand for it (written apart it would run on into the next piece of the file).
    t.write_to[p] = t.range_end[p] == WalkEnd::realigned ? t.write_from[p] : piece_end(t, p);
  }
  mark_kept_distances(t);
  std::uint16_t tail = none;  // the last piece of the run being built
  std::uint32_t data_bytes = 0;
  for (std::uint16_t k = 0; k < count; ++k) {
    const std::uint16_t piece = by_start[k];
    if (t.write_from[piece] == t.write_to[piece]) continue;  // written by the lines that hold it
    const std::uint32_t start = t.range_table[piece].start;
    const std::uint32_t end = piece_end(t, piece);
    if (tail != none && piece != 0) {
      const std::uint32_t run_end = piece_end(t, tail);
      // The data counts against the one segment the file's code fits in.
      if (start >= run_end && start - run_end <= most_gap_bytes &&
          t.code_bytes + data_bytes + (start - run_end) <= segment_code_limit &&
          kept_distance_across(t, run_end, start)) {
        data_bytes += start - run_end;
        next_in_run[tail] = piece;
        t.joins_run[piece] = true;
        t.gap_before[piece] = static_cast<std::uint16_t>(start - run_end);
        tail = piece;
        continue;
      }
      // Inside the run: written apart, as before. Reaching past its end, it holds bytes a
      // gap would write as data.
      if (start < run_end) {
        if (end > run_end) tail = none;
        continue;
      }
    }
    tail = piece;
  }
  // Each run where its first piece stands in the order of the scan.
  std::uint16_t at = 0;
  for (std::uint16_t piece = 0; piece < count; ++piece) {
    if (t.joins_run[piece]) continue;
    for (std::uint16_t p = piece; p != none; p = next_in_run[p]) t.file_order[at++] = p;
  }
}

bool in_run_gap(const RipTables& t, std::uint32_t address) {
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p) {
    const std::uint32_t from = t.write_from[p];
    const std::uint32_t to = t.write_to[p];
    if (address < from && from - address <= t.gap_before[p]) return true;
    if (address >= to && address - to < t.gap_after[p]) return true;
  }
  return false;
}

platform::FarAddress piece_cursor(const RipTables& t, std::uint16_t piece) {
  const std::uint32_t start = t.range_table[piece].start;
  const std::uint32_t base = std::uint32_t{t.main_segment} * 16;
  // The main range reads in the segment the user entered, except from offset FFFFh, where the
  // normalised address reads on past the segment's end as the scan did.
  if (piece == 0 && start >= base && start - base < 0xFFFF)
    return {t.main_segment, static_cast<std::uint16_t>(start - base)};
  return platform::FarAddress::normalised(start);
}

namespace {

// The first piece in file order that holds `address`, and how many pieces hold it.
struct Holders {
  std::optional<std::uint16_t> first;
  std::uint16_t count = 0;
};
Holders holders_of(const RipTables& t, std::uint32_t address) {
  Holders h;
  for (std::uint16_t k = 0; k < t.scanned_ranges; ++k) {
    const std::uint16_t p = t.file_order[k];
    // Code left unwritten is written by the lines that hold it.
    if (address < t.range_table[p].start || address >= piece_end(t, p) || t.write_from[p] == t.write_to[p]) continue;
    if (!h.first) h.first = p;
    ++h.count;
  }
  return h;
}

// Whether the order of order_pieces changes a distance that a jump into an instruction counts on.
bool distances_change(const RipContext& rip) {
  const RipTables& t = rip.tables;
  std::array<std::uint16_t, range_slots> run_of{};
  std::uint16_t run = 0;
  for (std::uint16_t k = 0; k < t.scanned_ranges; ++k) {
    const std::uint16_t p = t.file_order[k];
    if (!t.joins_run[p]) ++run;
    run_of[p] = run;
  }
  // Code read from inside an instruction is written by the lines that hold it only where one
  // piece, or one piece and the data behind it in its run, holds all of it.
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p) {
    if (t.range_end[p] != WalkEnd::realigned) continue;
    std::optional<std::uint16_t> holder;
    for (std::uint16_t q = 0; q < t.scanned_ranges && !holder; ++q)
      if (t.write_from[q] <= t.range_table[p].start && t.range_table[p].start < t.write_to[q]) holder = q;
    if (!holder) return true;
    for (std::uint32_t a = t.write_to[*holder]; a < piece_end(t, p); ++a)
      if (!in_run_gap(t, a) && !holders_of(t, a).first) return true;
  }
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    // A jump lands inside code that the file writes twice: at most one copy is where it lands.
    if (t.label_distance[e.number] != 0 && holders_of(t, e.target).count > 1) return true;
    if (!t.kept_distance[slot]) continue;
    const Holders source = holders_of(t, e.source);
    const Holders target = holders_of(t, e.target);
    if (source.count > 1) return true;
    if (source.first && target.first && run_of[*source.first] != run_of[*target.first]) return true;
  }
  // The lines between a kept transfer and its target keep their lengths only while every short
  // jump among them reaches its label: one whose label the file writes in another run (or
  // nowhere) may take a longer form.
  std::vector<std::uint32_t> may_grow;
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    if (distance_width(rip, e) != 1) continue;
    const Holders source = holders_of(t, e.source);
    const Holders target = holders_of(t, e.target);
    if (source.first && (!target.first || run_of[*source.first] != run_of[*target.first])) may_grow.push_back(e.source);
  }
  std::sort(may_grow.begin(), may_grow.end());
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    if (!t.kept_distance[slot] || distance_width(rip, e) == 0) continue;
    const std::uint32_t from = std::min(e.source + e.length, e.target);
    const std::uint32_t to = std::max(e.source, e.target);
    const auto first = std::lower_bound(may_grow.begin(), may_grow.end(), from);
    if (first != may_grow.end() && *first < to) return true;
  }
  return false;
}

// The places where a pinned piece is read at another alignment than the lines written there:
// the instructions of the part of a piece left unwritten, up to the first that starts where a
// line does (from there on both read the same instructions).
bool find_exact_ranges(const RipContext& rip) {
  RipTables& t = rip.tables;
  const std::uint32_t base = std::uint32_t{t.main_segment} * 16;
  std::vector<bool> line_start(segment_code_limit, false);
  const auto in_segment = [&](std::uint32_t a) { return a >= base && a - base < segment_code_limit; };
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p)
    walk_piece(rip, p, [&](std::uint32_t address, std::uint8_t) {
      if (address >= t.write_from[p] && address < t.write_to[p] && in_segment(address))
        line_start[address - base] = true;
    });
  t.exact_count = 0;
  bool room = true;
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p) {
    bool head_aligned = false, tail_aligned = false;
    walk_piece(rip, p, [&](std::uint32_t address, std::uint8_t length) {
      const bool head = address < t.write_from[p];
      const bool tail = address >= t.write_to[p];
      if (!head && !tail) return;
      bool& aligned = head ? head_aligned : tail_aligned;
      if (aligned || (in_segment(address) && line_start[address - base])) {
        aligned = true;
        return;
      }
      const std::uint32_t end = address + length;
      if (t.exact_count > 0 && t.exact_ranges[t.exact_count - 1].end >= address &&
          t.exact_ranges[t.exact_count - 1].start <= address) {
        WalkedRange& last = t.exact_ranges[t.exact_count - 1];
        last.end = std::max(last.end, end);
      } else if (t.exact_count < range_slots) {
        t.exact_ranges[t.exact_count++] = {address, end};
      } else {
        room = false;
      }
    });
  }
  // In address order, each apart from the next, for read_two_ways to search.
  const auto first = t.exact_ranges.begin();
  std::sort(first, first + t.exact_count, [](const WalkedRange& a, const WalkedRange& b) { return a.start < b.start; });
  std::uint16_t merged = 0;
  for (std::uint16_t i = 0; i < t.exact_count; ++i) {
    if (merged > 0 && t.exact_ranges[i].start <= t.exact_ranges[merged - 1].end)
      t.exact_ranges[merged - 1].end = std::max(t.exact_ranges[merged - 1].end, t.exact_ranges[i].end);
    else
      t.exact_ranges[merged++] = t.exact_ranges[i];
  }
  t.exact_count = merged;
  return room;
}

// A far call or jump written as its own bytes: a jump lands inside it, or code is read from its
// bytes at another alignment.
bool far_as_its_bytes(const RipContext& rip, std::uint16_t slot) {
  const RipTables& t = rip.tables;
  const LabelEntry& e = t.label_table[slot];
  const InstructionBytes code(*rip.disasm.memory, e.source, e.length);
  const disasm::Transfer transfer = encoded_instruction(code.view()).facts->transfer;
  return (transfer == disasm::Transfer::far_call || transfer == disasm::Transfer::far_jump) &&
         (jumped_into(t, slot) || read_two_ways(t, e.source, e.length));
}

// A piece outside the main segment that holds no code (its walk met zero-filled memory or an
// invalid instruction) and that only far transfers reach, one of them written as its own bytes, is
// left out: every far transfer to it goes as its bytes then, to the memory it names, rather than
// to a copy the file would hold somewhere else.
void leave_out_far_only_pieces(const RipContext& rip) {
  RipTables& t = rip.tables;
  const std::uint32_t base = std::uint32_t{t.main_segment} * 16;
  for (std::uint16_t p = 1; p < t.scanned_ranges; ++p) {
    const std::uint32_t start = t.range_table[p].start;
    const std::uint32_t end = piece_end(t, p);
    if (start >= base && end <= base + segment_code_limit) continue;
    if (t.range_end[p] != WalkEnd::zero_filled && t.range_end[p] != WalkEnd::invalid) continue;
    bool near_reach = false, as_bytes = false;
    for (std::uint16_t slot = 0; slot < t.label_count && !near_reach; ++slot) {
      const LabelEntry& e = t.label_table[slot];
      if (e.target < start || e.target >= end || (e.source >= start && e.source < end)) continue;
      const InstructionBytes code(*rip.disasm.memory, e.source, e.length);
      const disasm::Transfer transfer = encoded_instruction(code.view()).facts->transfer;
      near_reach = transfer != disasm::Transfer::far_call && transfer != disasm::Transfer::far_jump;
      as_bytes = as_bytes || far_as_its_bytes(rip, slot);
    }
    if (near_reach || !as_bytes) continue;
    t.left_out[p] = true;
    t.write_from[p] = t.write_to[p] = start;
  }
}

}  // namespace

bool pin_pieces(const RipContext& rip) {
  RipTables& t = rip.tables;
  if (distances_change(rip)) {
    if (lay_out_pinned(rip) && find_exact_ranges(rip)) {
      t.pinned = true;
      leave_out_far_only_pieces(rip);
      return true;
    }
    order_pieces(t);  // back to the order it gave
  }
  if (!find_exact_ranges(rip)) t.exact_count = 0;
  leave_out_far_only_pieces(rip);
  return false;
}

bool in_left_out_piece(const RipTables& t, std::uint32_t address) {
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p)
    if (t.left_out[p] && address >= t.range_table[p].start && address < piece_end(t, p)) return true;
  return false;
}

bool read_two_ways(const RipTables& t, std::uint32_t address, std::uint32_t length) {
  // The first range that ends past `address`: the ranges are apart and in order.
  const auto end = t.exact_ranges.begin() + t.exact_count;
  const auto next = std::upper_bound(t.exact_ranges.begin(), end, address,
                                     [](std::uint32_t a, const WalkedRange& r) { return a < r.end; });
  return next != end && next->start < address + length;
}

}  // namespace ripper
