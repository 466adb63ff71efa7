/*
 * Manages DOS memory blocks by reading and rewriting the headers in guest memory, keeping no table
 * of its own, so what the guest writes there counts at once. Changes are made on Mcb copies and
 * reach the guest only through write, which merge_free_after leaves to its caller and split does
 * for the tail alone. Freed blocks are not joined on release; neighbours merge later, when
 * allocate or resize passes over them. reset must lay down the first header before anything else
 * can find a valid chain.
 */
#include "machine/dos/arena.h"

#include <algorithm>
#include <vector>

namespace machine::dos {

namespace {
// Byte offsets from the start of the header. Bytes 5 to 7 belong to no field here and are neither
// read nor written.
constexpr std::uint16_t mark_at = 0;
constexpr std::uint16_t owner_at = 1;
constexpr std::uint16_t size_at = 3;
constexpr std::uint16_t name_at = 8;
constexpr std::uint16_t name_bytes = 8;
// A chain longer than the arena has paragraphs is a loop: stop there instead of spinning.
constexpr int max_blocks = 0xA000;
}  // namespace

void Arena::reset() {
  // The header takes one paragraph of its own: with first_ at 1000h and end_ at A000h the size is
  // 8FFFh, and block 1001h plus 8FFFh ends exactly at A000h.
  write({first_, true, owner_free, static_cast<std::uint16_t>(end_ - first_ - 1), {}});
}

// Does not check the mark: anything but 'Z' reads as not last, so walk and allocate test the mark
// themselves.
Mcb Arena::read(std::uint16_t segment) const {
  Mcb mcb;
  mcb.segment = segment;
  mcb.last = memory_.read8(segment, mark_at) == mark_last;
  mcb.owner = memory_.read16(segment, owner_at);
  mcb.size_paragraphs = memory_.read16(segment, size_at);
  for (std::uint16_t i = 0; i < name_bytes; ++i) {
    const std::uint8_t c = memory_.read8(segment, static_cast<std::uint16_t>(name_at + i));
    if (c == 0) break;
    mcb.name.push_back(static_cast<char>(c));
  }
  return mcb;
}

// Only the mark, owner and size: the rest of a header is the program's as far as DOS 2 and 3
// go, and a program that shrinks its block keeps running code that the new header lands on
// (COMMAND's start-up does).
void Arena::write(const Mcb& mcb) {
  memory_.write8(mcb.segment, mark_at, mcb.last ? mark_last : mark_middle);
  memory_.write16(mcb.segment, owner_at, mcb.owner);
  memory_.write16(mcb.segment, size_at, mcb.size_paragraphs);
}

DosError Arena::walk(const std::function<void(const Mcb&)>& visit) const {
  // Kept in 32 bits so that a corrupt size cannot wrap past FFFFh and lead back into the arena.
  std::uint32_t segment = first_;
  for (int n = 0; n < max_blocks; ++n) {
    if (segment >= end_) return DosError::arena_trashed;
    const std::uint8_t mark = memory_.read8(static_cast<std::uint16_t>(segment), mark_at);
    if (mark != mark_middle && mark != mark_last) return DosError::arena_trashed;
    const Mcb mcb = read(static_cast<std::uint16_t>(segment));
    // A block may end exactly at end_, but only the last one: after a middle block ending there,
    // the next round fails the test at the top. Blocks before the damage have been visited by
    // then.
    if (std::uint32_t{mcb.block()} + mcb.size_paragraphs > end_) return DosError::arena_trashed;
    visit(mcb);
    if (mcb.last) return DosError::none;
    segment = std::uint32_t{mcb.block()} + mcb.size_paragraphs;
  }
  return DosError::arena_trashed;
}

bool Arena::find(std::uint16_t block_segment, Mcb& found) const {
  bool hit = false;
  const DosError e = walk([&](const Mcb& mcb) {
    if (!hit && mcb.block() == block_segment) {
      found = mcb;
      hit = true;
    }
  });
  // A hit counts only if the rest of the chain is sound too, so no header is changed in a damaged
  // arena. `found` may be filled in even when this returns false.
  return hit && e == DosError::none;
}

void Arena::merge_free_after(Mcb& mcb) {
  while (!mcb.last) {
    const Mcb next = read(static_cast<std::uint16_t>(mcb.block() + mcb.size_paragraphs));
    if (!next.free()) return;
    // The absorbed header becomes usable space, hence the extra 1: free blocks of 10 and 5
    // paragraphs make one of 16.
    mcb.size_paragraphs = static_cast<std::uint16_t>(mcb.size_paragraphs + 1 + next.size_paragraphs);
    mcb.last = next.last;
  }
}

void Arena::split(Mcb& mcb, std::uint16_t paragraphs) {
  if (mcb.size_paragraphs <= paragraphs) return;
  Mcb rest;
  rest.segment = static_cast<std::uint16_t>(mcb.block() + paragraphs);
  rest.last = mcb.last;
  rest.owner = owner_free;
  // The tail's header comes out of the surplus: cutting 20h paragraphs to 10h leaves a free block
  // of 0Fh.
  rest.size_paragraphs = static_cast<std::uint16_t>(mcb.size_paragraphs - paragraphs - 1);
  mcb.size_paragraphs = paragraphs;
  mcb.last = false;
  write(rest);
}

Allocation Arena::allocate(std::uint16_t paragraphs, std::uint16_t owner) {
  std::uint16_t largest = 0;
  std::uint32_t segment = first_;
  for (int n = 0; n < max_blocks; ++n) {
    if (segment >= end_) break;
    Mcb mcb = read(static_cast<std::uint16_t>(segment));
    const std::uint8_t mark = memory_.read8(mcb.segment, mark_at);
    if (mark != mark_middle && mark != mark_last) return {DosError::arena_trashed};
    if (mcb.free()) {
      merge_free_after(mcb);
      // Written even when the block turns out too small, so a failed allocation still leaves the
      // free blocks merged.
      write(mcb);
      if (mcb.size_paragraphs >= paragraphs) {
        // A leftover of less than one header and one paragraph cannot be a block of its own.
        if (mcb.size_paragraphs > paragraphs) split(mcb, paragraphs);
        mcb.owner = owner;
        write(mcb);
        return {DosError::none, mcb.block(), 0};
      }
      largest = std::max(largest, mcb.size_paragraphs);
    }
    if (mcb.last) return {DosError::not_enough_memory, 0, largest};
    segment = std::uint32_t{mcb.block()} + mcb.size_paragraphs;
  }
  return {DosError::arena_trashed};
}

std::optional<Mcb> Arena::first_fit(std::uint16_t paragraphs) const {
  std::optional<Mcb> found;
  std::optional<Mcb> run;
  // Adds up neighbours without writing, unlike allocate. The result is the first header of the run
  // with the summed size, and its `last` is still that header's own.
  walk([&](const Mcb& mcb) {
    if (found) return;
    if (!mcb.free()) {
      run.reset();
      return;
    }
    if (run) {
      run->size_paragraphs = static_cast<std::uint16_t>(run->size_paragraphs + 1 + mcb.size_paragraphs);
    } else {
      run = mcb;
    }
    if (run->size_paragraphs >= paragraphs) found = run;
  });
  return found;
}

std::uint16_t Arena::largest_free() {
  // Free neighbours count as one block, since an allocation merges them first.
  std::uint16_t largest = 0;
  std::uint16_t run = 0;
  bool in_run = false;
  walk([&](const Mcb& mcb) {
    if (mcb.free()) {
      run = static_cast<std::uint16_t>(in_run ? run + 1 + mcb.size_paragraphs : mcb.size_paragraphs);
      in_run = true;
      largest = std::max(largest, run);
    } else {
      in_run = false;
    }
  });
  return largest;
}

DosError Arena::release(std::uint16_t block_segment) {
  Mcb mcb;
  if (!find(block_segment, mcb)) {
    // find fails alike for a damaged chain and an unknown segment; a second walk tells which error
    // to report.
    return walk([](const Mcb&) {}) != DosError::none ? DosError::arena_trashed : DosError::invalid_block;
  }
  mcb.owner = owner_free;
  write(mcb);
  return DosError::none;
}

Allocation Arena::resize(std::uint16_t block_segment, std::uint16_t paragraphs) {
  Mcb mcb;
  if (!find(block_segment, mcb)) {
    const bool trashed = walk([](const Mcb&) {}) != DosError::none;
    return {trashed ? DosError::arena_trashed : DosError::invalid_block};
  }
  if (paragraphs <= mcb.size_paragraphs) {
    // split writes only the tail's header, so the block's own must follow before the tail is
    // looked up from its new size.
    split(mcb, paragraphs);
    write(mcb);
    // The freed tail may now touch a free block behind it.
    if (!mcb.last) {
      Mcb rest = read(static_cast<std::uint16_t>(mcb.block() + mcb.size_paragraphs));
      if (rest.free()) {
        merge_free_after(rest);
        write(rest);
      }
    }
    return {DosError::none, block_segment, 0};
  }
  // Growing: take in the free blocks that follow, then give back what is not needed.
  Mcb grown = mcb;
  if (!grown.last) {
    Mcb next = read(static_cast<std::uint16_t>(grown.block() + grown.size_paragraphs));
    if (next.free()) {
      merge_free_after(next);
      grown.size_paragraphs = static_cast<std::uint16_t>(grown.size_paragraphs + 1 + next.size_paragraphs);
      grown.last = next.last;
    }
  }
  if (grown.size_paragraphs < paragraphs) {
    // Nothing changes; the free blocks behind are only merged, as DOS leaves them.
    if (!mcb.last) {
      Mcb next = read(static_cast<std::uint16_t>(mcb.block() + mcb.size_paragraphs));
      if (next.free()) {
        merge_free_after(next);
        write(next);
      }
    }
    return {DosError::not_enough_memory, 0, grown.size_paragraphs};
  }
  split(grown, paragraphs);
  write(grown);
  return {DosError::none, block_segment, 0};
}

void Arena::release_all_of(std::uint16_t owner) {
  // Collected first so the chain is not changed during the walk. release does not merge, so the
  // segments gathered stay valid while the others are freed.
  std::vector<std::uint16_t> blocks;
  walk([&](const Mcb& mcb) {
    if (mcb.owner == owner) blocks.push_back(mcb.block());
  });
  for (const std::uint16_t b : blocks) release(b);
}

void Arena::set_name(std::uint16_t block_segment, std::string_view name) {
  Mcb mcb;
  if (!find(block_segment, mcb)) return;
  // Written here because write leaves the name bytes alone. Short names are padded with zeros to
  // clear the old one, longer ones are cut at 8 with no terminator.
  for (std::uint16_t i = 0; i < name_bytes; ++i)
    memory_.write8(mcb.segment, static_cast<std::uint16_t>(name_at + i),
                   i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// An unknown block or a damaged chain is passed over silently; an owner of 0 frees the block.
void Arena::set_owner(std::uint16_t block_segment, std::uint16_t owner) {
  Mcb mcb;
  if (!find(block_segment, mcb)) return;
  mcb.owner = owner;
  write(mcb);
}

}  // namespace machine::dos
