#include "ripper/pinned_layout.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include "ripper/encoded_instruction.h"
#include "ripper/flow_scan.h"
#include "ripper/instruction_bytes.h"
#include "ripper/piece_order.h"
#include "ripper/text_columns.h"

namespace ripper {
namespace {

// The offsets of the file's one segment, and of the segment IP counts round.
constexpr std::uint32_t segment_bytes = 0x10000;
constexpr std::uint16_t no_frame = 0xFFFF;

// The first instruction of piece `piece` that starts at or after `at`, or the piece's end.
std::uint32_t first_start_from(const RipContext& rip, std::uint16_t piece, std::uint32_t at) {
  std::uint32_t found = piece_end(rip.tables, piece);
  walk_piece(rip, piece, [&](std::uint32_t address, std::uint8_t) {
    if (address >= at && address < found) found = address;
  });
  return found;
}

// The start of the instruction of piece `piece` that holds `at` (or `at`, where one starts there).
std::uint32_t start_holding(const RipContext& rip, std::uint16_t piece, std::uint32_t at) {
  std::uint32_t found = at;
  walk_piece(rip, piece, [&](std::uint32_t address, std::uint8_t length) {
    if (address < at && address + length > at) found = address;
  });
  return found;
}

// The most code the file makes of piece `piece` (a far call gains its push cs).
std::uint32_t most_piece_bytes(const RipContext& rip, std::uint16_t piece) {
  std::uint32_t bytes = 0;
  walk_piece(rip, piece, [&](std::uint32_t address, std::uint8_t length) {
    const InstructionBytes code(*rip.disasm.memory, address, length);
    bytes += most_file_bytes(text_of(rip.disasm), code);
  });
  return bytes;
}

// The stretches of memory that pieces cover without a gap (pieces that overlap or meet), each
// with its pieces: every place in a stretch lies in one of them, and all the pieces that hold a
// place lie in its stretch.
class Stretches {
 public:
  explicit Stretches(const RipTables& t) : of_piece_(t.scanned_ranges) {
    std::vector<std::uint16_t> by_start(t.scanned_ranges);
    std::iota(by_start.begin(), by_start.end(), std::uint16_t{0});
    std::sort(by_start.begin(), by_start.end(), [&](std::uint16_t a, std::uint16_t b) {
      return t.range_table[a].start < t.range_table[b].start;
    });
    for (const std::uint16_t p : by_start) {
      const std::uint32_t start = t.range_table[p].start;
      if (starts_.empty() || start > ends_.back()) {
        starts_.push_back(start);
        ends_.push_back(start);
        pieces_.emplace_back();
      }
      ends_.back() = std::max(ends_.back(), piece_end(t, p));
      pieces_.back().push_back(p);
      of_piece_[p] = pieces_.size() - 1;
    }
  }
  std::size_t count() const { return pieces_.size(); }
  const std::vector<std::uint16_t>& pieces(std::size_t stretch) const { return pieces_[stretch]; }
  std::size_t of_piece(std::uint16_t p) const { return of_piece_[p]; }
  // The stretch that holds `address`, if one does.
  std::optional<std::size_t> at(std::uint32_t address) const {
    const auto k = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), address) - starts_.begin());
    if (k == 0 || address >= ends_[k - 1]) return std::nullopt;
    return k - 1;
  }

 private:
  std::vector<std::uint32_t> starts_, ends_;
  std::vector<std::vector<std::uint16_t>> pieces_;
  std::vector<std::size_t> of_piece_;
};

// Sets of pieces that keep their distances from each other (a union-find), and whether a set
// must keep them at all: the main segment's, and any that a kept distance or code read at
// another alignment lies in. The set of the main range (piece 0) keeps the number 0.
class Ties {
 public:
  explicit Ties(std::uint16_t count) : root_(count), pinned_(count, false) {
    std::iota(root_.begin(), root_.end(), std::uint16_t{0});
  }
  std::uint16_t root(std::uint16_t p) {
    while (root_[p] != p) p = root_[p] = root_[root_[p]];
    return p;
  }
  // Whether the two were in different sets.
  bool join(std::uint16_t a, std::uint16_t b) {
    a = root(a);
    b = root(b);
    if (a == b) return false;
    if (b < a) std::swap(a, b);
    root_[b] = a;
    pinned_[a] = pinned_[a] || pinned_[b];
    return true;
  }
  void pin(std::uint16_t p) { pinned_[root(p)] = true; }
  bool pinned(std::uint16_t p) { return pinned_[root(p)]; }

 private:
  std::vector<std::uint16_t> root_;
  std::vector<bool> pinned_;
};

// Which pieces must keep their distances from each other: those of the main segment, those a
// kept distance goes between, those that overlap or meet, and those a short jump from a pinned
// piece reaches.
Ties tie_pieces(const RipContext& rip, const Stretches& stretches, const std::vector<std::uint16_t>& main_pieces) {
  const RipTables& t = rip.tables;
  Ties ties(t.scanned_ranges);
  ties.pin(0);
  for (const std::uint16_t p : main_pieces) ties.join(0, p);
  // Pieces that overlap share bytes, and code read on past the end of one runs into the next
  // where they meet.
  for (std::size_t k = 0; k < stretches.count(); ++k)
    for (const std::uint16_t p : stretches.pieces(k)) {
      ties.join(stretches.pieces(k).front(), p);
      if (t.range_end[p] == WalkEnd::realigned) ties.pin(p);
    }
  // The stretches a transfer goes from and to, by a piece of each.
  const auto ends = [&](const LabelEntry& e) -> std::optional<std::pair<std::uint16_t, std::uint16_t>> {
    const auto from = stretches.at(e.source);
    const auto to = stretches.at(e.target);
    if (!from || !to) return std::nullopt;
    return std::pair{stretches.pieces(*from).front(), stretches.pieces(*to).front()};
  };
  std::vector<std::uint8_t> width(t.label_count);
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot)
    width[slot] = static_cast<std::uint8_t>(distance_width(rip, t.label_table[slot]));
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    if (!t.kept_distance[slot] || width[slot] == 0) continue;
    const LabelEntry& e = t.label_table[slot];
    if (const auto from = stretches.at(e.source)) ties.pin(stretches.pieces(*from).front());
    if (const auto both = ends(e)) ties.join(both->first, both->second);
  }
  // A short jump from a pinned piece keeps its two bytes, so its target must stand within its
  // reach: at the distance it has in memory.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
      if (width[slot] != 1) continue;
      const auto both = ends(t.label_table[slot]);
      if (both && ties.pinned(both->first)) joined = ties.join(both->first, both->second) || joined;
    }
  }
  return ties;
}

// The file's segment, a flag for each offset that something written takes.
class Room {
 public:
  Room() : taken_(segment_bytes, false), count_(segment_bytes + 1, 0) {}
  void take(std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t a = from; a < to && a < segment_bytes; ++a) taken_[a] = true;
    counted_ = false;
  }
  bool free(std::uint32_t from, std::uint32_t to) {
    if (to > segment_bytes) return false;
    if (!counted_) {
      for (std::uint32_t a = 0; a < segment_bytes; ++a) count_[a + 1] = count_[a] + (taken_[a] ? 1 : 0);
      counted_ = true;
    }
    return count_[to] == count_[from];
  }
  // The stretches nothing takes, in offset order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> holes() const {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::uint32_t a = 0; a < segment_bytes;) {
      if (taken_[a]) {
        ++a;
        continue;
      }
      std::uint32_t end = a;
      while (end < segment_bytes && !taken_[end]) ++end;
      out.emplace_back(a, end);
      a = end;
    }
    return out;
  }

 private:
  std::vector<bool> taken_;
  std::vector<std::uint32_t> count_;
  bool counted_ = false;
};

// The layout being built: the next place in file_order, where the text written so far ends in
// the file (while that is known exactly), and each piece's frame.
struct Layout {
  std::uint16_t at = 0;
  std::optional<std::uint32_t> text_end;
  std::vector<std::uint16_t> frame;
};

// Writes piece `p` after the code that `cover` (in the frame's offsets, `cover_address` in
// memory) says is written: from there on, the bytes of an instruction it holds across that end
// as data; data in front of it where the gap is short and is the memory between, an ORG line
// at `offset` otherwise.
void place_piece(const RipContext& rip, std::uint16_t p, bool first, std::uint32_t s, std::uint32_t cover,
                 std::uint32_t cover_address, std::uint32_t offset, Layout& layout) {
  RipTables& t = rip.tables;
  const std::uint32_t start = t.range_table[p].start;
  const std::uint32_t end = piece_end(t, p);
  t.file_order[layout.at++] = p;
  t.joins_run[p] = !first;
  t.gap_before[p] = 0;
  t.gap_after[p] = 0;
  t.org_at[p] = RipTables::no_org;
  t.write_to[p] = end;
  if (first || s >= cover) {
    t.write_from[p] = start;
    if (!first && s - cover <= most_gap_bytes && start - cover_address == s - cover)
      t.gap_before[p] = static_cast<std::uint16_t>(s - cover);
    else
      t.org_at[p] = offset;
  } else if (s + (end - start) <= cover) {
    t.write_from[p] = end;
  } else {
    const std::uint32_t from = start + (cover - s);
    t.write_from[p] = first_start_from(rip, p, from);
    t.gap_before[p] = static_cast<std::uint16_t>(t.write_from[p] - from);
  }
}

// The main segment's pieces at their own offsets: the main range first (its ORG line stands in
// front of START_OF_RIP), those above it in address order, then those below it from the lowest
// (an ORG line goes back there). False where a piece below the main range reaches past its end.
bool place_main_segment(const RipContext& rip, std::vector<std::uint16_t> upper, std::vector<std::uint16_t> lower,
                        Room& room, Layout& layout) {
  RipTables& t = rip.tables;
  const std::uint32_t base = std::uint32_t{t.main_segment} * 16;
  const std::uint32_t main_start = t.range_table[0].start;
  const std::uint32_t main_end = piece_end(t, 0);
  const auto by_start = [&](std::uint16_t a, std::uint16_t b) {
    return t.range_table[a].start < t.range_table[b].start;
  };
  std::sort(upper.begin() + 1, upper.end(), by_start);
  std::sort(lower.begin(), lower.end(), by_start);
  const auto place = [&](std::uint16_t p, std::uint32_t& covered, bool first) {
    const std::uint32_t start = t.range_table[p].start;
    place_piece(rip, p, first, start - base, covered - base, covered, start - base, layout);
    covered = std::max(covered, piece_end(t, p));
  };
  std::uint32_t covered = main_start;
  for (std::size_t i = 0; i < upper.size(); ++i) place(upper[i], covered, i == 0);
  t.org_at[0] = RipTables::no_org;  // the driver writes it in front of START_OF_RIP
  layout.text_end = covered - base;
  if (!lower.empty()) covered = t.range_table[lower.front()].start;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const std::uint16_t p = lower[i];
    if (piece_end(t, p) > main_end) return false;
    place(p, covered, i == 0);
    // Cut at the main range, which holds the bytes from there on.
    if (t.write_to[p] > main_start) {
      const std::uint32_t cut = std::max(start_holding(rip, p, main_start), t.write_from[p]);
      if (cut == t.write_from[p] && t.write_from[p] > main_start) {
        t.gap_before[p] = static_cast<std::uint16_t>(t.gap_before[p] - (t.write_from[p] - main_start));
        t.write_from[p] = main_start;
        t.write_to[p] = main_start;
      } else {
        t.write_to[p] = cut;
        t.gap_after[p] = static_cast<std::uint16_t>(main_start - cut);
      }
    }
    covered = std::min(covered, main_start);
    layout.text_end = covered - base;
  }
  for (const auto* side : {&upper, &lower})
    for (const std::uint16_t p : *side) {
      room.take(t.range_table[p].start - base, piece_end(t, p) - base);
      room.take(t.write_from[p] - t.gap_before[p] - base, t.write_from[p] - base);
      room.take(t.write_to[p] - base, t.write_to[p] + t.gap_after[p] - base);
      layout.frame[p] = 0;
    }
  return true;
}

// Where a frame of pieces starts in memory: behind the widest stretch of the 64 KB round which
// their offsets count that they leave free, so that they read as one stretch of offsets.
std::uint32_t frame_start(const RipTables& t, std::vector<std::uint16_t> pieces) {
  const std::uint32_t first = t.range_table[pieces.front()].start;
  const auto offset = [&](std::uint16_t p) { return (t.range_table[p].start - first) % segment_bytes; };
  std::sort(pieces.begin(), pieces.end(), [&](std::uint16_t a, std::uint16_t b) { return offset(a) < offset(b); });
  std::uint32_t widest = 0, behind = 0, cover = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::uint32_t s = offset(pieces[k]);
    if (k > 0 && s > cover && s - cover > widest) {
      widest = s - cover;
      behind = s;
    }
    cover = std::max(cover, s + (piece_end(t, pieces[k]) - t.range_table[pieces[k]].start));
  }
  const std::uint32_t s0 = offset(pieces.front());
  if (cover < segment_bytes + s0 && segment_bytes + s0 - cover > widest) behind = s0;
  return first + behind;
}

// Places the pieces of one frame, each at `at` plus its offset from `frame_base` round 64 KB:
// at `at` where given, or else the first place from `prefer` on (then from the file's start)
// where the room is free. A piece that would reach past the frame's 64 KB, or stand at the
// offsets of other memory than a piece before it (code of two segments that overlap, round
// the end of one of them), goes to `dropped`; where the frame finds no room, every piece does.
void place_frame(const RipContext& rip, std::vector<std::uint16_t> pieces, std::uint32_t frame_base,
                 std::optional<std::uint32_t> at, std::uint32_t prefer, std::uint16_t frame, Room& room,
                 Layout& layout, std::vector<std::uint16_t>& dropped) {
  RipTables& t = rip.tables;
  const auto offset = [&](std::uint16_t p) { return (t.range_table[p].start - frame_base) % segment_bytes; };
  std::sort(pieces.begin(), pieces.end(), [&](std::uint16_t a, std::uint16_t b) {
    return offset(a) != offset(b) ? offset(a) < offset(b) : t.range_table[a].start < t.range_table[b].start;
  });
  // What the frame takes of the room: its pieces, and the data between two where it is written.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  std::vector<std::uint16_t> kept;
  std::uint32_t cover = 0, cover_address = 0;
  for (const std::uint16_t p : pieces) {
    const std::uint32_t s = offset(p);
    const std::uint32_t start = t.range_table[p].start;
    const std::uint32_t e = s + (piece_end(t, p) - start);
    const bool overlaps = !kept.empty() && s < cover;
    if (e > segment_bytes || (overlaps && start + (cover - s) != cover_address)) {
      dropped.push_back(p);
      continue;
    }
    if (!overlaps) {
      if (!kept.empty() && s - cover <= most_gap_bytes && start - cover_address == s - cover)
        spans.back().second = e;
      else
        spans.emplace_back(s, e);
    }
    if (kept.empty() || e > cover) {
      cover = e;
      cover_address = piece_end(t, p);
      spans.back().second = std::max(spans.back().second, e);
    }
    kept.push_back(p);
  }
  pieces = kept;
  const auto fits = [&](std::uint32_t b) {
    for (const auto& [from, to] : spans)
      if (!room.free(b + from, b + to)) return false;
    return true;
  };
  std::optional<std::uint32_t> found;
  if (at) {
    if (fits(*at)) found = at;
  } else {
    for (std::uint32_t b = prefer; !found && b + cover <= segment_bytes; ++b)
      if (fits(b)) found = b;
    for (std::uint32_t b = 0; !found && b < prefer && b + cover <= segment_bytes; ++b)
      if (fits(b)) found = b;
  }
  if (!found) {
    dropped.insert(dropped.end(), pieces.begin(), pieces.end());
    return;
  }
  cover = 0;
  cover_address = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const std::uint16_t p = pieces[k];
    const std::uint32_t s = offset(p);
    place_piece(rip, p, k == 0, s, cover, cover_address, *found + s, layout);
    const std::uint32_t e = s + (piece_end(t, p) - t.range_table[p].start);
    if (k == 0 || e > cover) {
      cover = e;
      cover_address = piece_end(t, p);
    }
    layout.frame[p] = frame;
  }
  for (const auto& [from, to] : spans) room.take(*found + from, *found + to);
  layout.text_end = *found + cover;
}

// The pieces nothing ties, each where the room left holds the most code the file can make of
// it: behind the code written last while that has room, else in the first stretch from `prefer`
// on (then from the file's start) that holds it.
bool place_untied(const RipContext& rip, const std::vector<std::uint16_t>& pieces, std::uint32_t prefer, Room& room,
                  Layout& layout) {
  RipTables& t = rip.tables;
  auto holes = room.holes();
  std::rotate(holes.begin(), std::find_if(holes.begin(), holes.end(), [&](const auto& h) { return h.second > prefer; }),
              holes.end());
  std::vector<std::uint32_t> fill;
  for (const auto& h : holes) fill.push_back(std::max(h.first, h.first < prefer && prefer < h.second ? prefer : 0));
  std::optional<std::size_t> current;
  for (const std::uint16_t p : pieces) {
    const std::uint32_t bytes = most_piece_bytes(rip, p);
    t.file_order[layout.at++] = p;
    t.joins_run[p] = false;
    t.gap_before[p] = 0;
    t.gap_after[p] = 0;
    t.org_at[p] = RipTables::no_org;
    if (!current || fill[*current] + bytes > holes[*current].second) {
      current.reset();
      for (std::size_t h = 0; h < holes.size() && !current; ++h)
        if (fill[h] + bytes <= holes[h].second) current = h;
      if (!current) return false;
      if (layout.text_end != fill[*current]) t.org_at[p] = fill[*current];
    }
    fill[*current] += bytes;
    layout.text_end.reset();  // MASM may make less of it
  }
  return true;
}

// By label_table slot, whether the transfer and its target stand in one frame: every piece
// that holds either is pinned in it.
void note_same_frames(const RipContext& rip, const Stretches& stretches, const Layout& layout) {
  RipTables& t = rip.tables;
  // By stretch: the frame all its pieces stand in, where they stand in one.
  std::vector<std::optional<std::uint16_t>> frame_of(stretches.count());
  for (std::size_t k = 0; k < stretches.count(); ++k) {
    const std::uint16_t first = layout.frame[stretches.pieces(k).front()];
    bool one = true;
    for (const std::uint16_t p : stretches.pieces(k)) one = one && layout.frame[p] == first;
    if (one) frame_of[k] = first;
  }
  // The frame of the pieces that hold `address`, where they stand in one.
  const auto frame_at = [&](std::uint32_t address) -> std::optional<std::uint16_t> {
    const auto k = stretches.at(address);
    if (!k) return std::nullopt;
    if (frame_of[*k]) return frame_of[*k];
    std::optional<std::uint16_t> frame;
    for (const std::uint16_t p : stretches.pieces(*k)) {
      if (address < t.range_table[p].start || address >= piece_end(t, p)) continue;
      if (frame && *frame != layout.frame[p]) return std::nullopt;
      frame = layout.frame[p];
    }
    return frame;
  };
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    const auto from = frame_at(e.source);
    t.same_frame[slot] = from && *from != no_frame && from == frame_at(e.target);
  }
}

}  // namespace

bool lay_out_pinned(const RipContext& rip) {
  RipTables& t = rip.tables;
  const std::uint32_t base = std::uint32_t{t.main_segment} * 16;
  const std::uint32_t main_start = t.range_table[0].start;
  std::vector<std::uint16_t> upper, lower, outside;
  for (std::uint16_t p = 0; p < t.scanned_ranges; ++p) {
    const std::uint32_t start = t.range_table[p].start;
    if (start < base || piece_end(t, p) > base + segment_code_limit)
      outside.push_back(p);
    else
      (start >= main_start ? upper : lower).push_back(p);
  }
  if (upper.empty() || upper.front() != 0) return false;
  Layout layout;
  layout.frame.assign(t.scanned_ranges, no_frame);
  Room room;
  if (!place_main_segment(rip, upper, lower, room, layout)) return false;
  // The file's code starts at the main range: what goes into the room goes from there up first.
  const std::uint32_t main_offset = main_start - base;

  const Stretches stretches(t);
  std::vector<std::uint16_t> main_pieces = upper;
  main_pieces.insert(main_pieces.end(), lower.begin(), lower.end());
  Ties ties = tie_pieces(rip, stretches, main_pieces);
  // The frames outside the main segment, by the piece that names each; the main segment's
  // frame takes the pieces outside it that it ties at their offsets from its start too.
  std::vector<std::vector<std::uint16_t>> frames(t.scanned_ranges);
  std::vector<std::uint16_t> untied;
  for (const std::uint16_t p : outside)
    (ties.pinned(p) ? frames[ties.root(p)] : untied).push_back(p);
  for (std::uint16_t root = 0; root < t.scanned_ranges; ++root) {
    if (frames[root].empty()) continue;
    // Where a piece finds no place in its frame it goes with the untied ones (and a distance
    // moves).
    if (root == 0)
      place_frame(rip, frames[root], base, 0, main_offset, 0, room, layout, untied);
    else
      place_frame(rip, frames[root], frame_start(t, frames[root]), std::nullopt, main_offset, root, room, layout,
                  untied);
  }
  std::sort(untied.begin(), untied.end());
  if (!place_untied(rip, untied, main_offset, room, layout)) return false;
  note_same_frames(rip, stretches, layout);
  return true;
}

}  // namespace ripper
