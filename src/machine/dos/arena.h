#pragma once
// The memory arena: a chain of memory control blocks in guest memory, from the first free paragraph
// up to 9FFFh. Each block starts with a 16-byte header ('M', or 'Z' for the last; the owner's PSP,
// 0 when free; the size in paragraphs, header not counted; at 8 the program's name, which exec
// writes into the header of a program's own block). Programs walk this chain themselves, so it is
// the only record of who owns what.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "machine/dos/dos_error.h"
#include "platform/memory.h"

namespace machine::dos {

struct Mcb {
  std::uint16_t segment = 0;  // of the header; the block itself starts one paragraph later
  bool last = false;
  std::uint16_t owner = 0;
  std::uint16_t size_paragraphs = 0;
  std::string name;  // up to 8 characters

  std::uint16_t block() const { return static_cast<std::uint16_t>(segment + 1); }
  bool free() const { return owner == 0; }
};

struct Allocation {
  DosError error = DosError::none;
  std::uint16_t segment = 0;               // of the block, when it worked
  std::uint16_t largest_paragraphs = 0;    // when it failed for want of room
};

class Arena {
 public:
  static constexpr std::uint16_t owner_free = 0;
  static constexpr std::uint16_t owner_dos = 0x0008;
  static constexpr std::uint8_t mark_middle = 'M';
  static constexpr std::uint8_t mark_last = 'Z';

  Arena(platform::Memory& memory, std::uint16_t first_mcb, std::uint16_t end_segment)
      : memory_(memory), first_(first_mcb), end_(end_segment) {}

  // One free block over the whole arena.
  void reset();

  // First fit; adjacent free blocks are merged on the way, as DOS does.
  Allocation allocate(std::uint16_t paragraphs, std::uint16_t owner);
  // The block an allocation of `paragraphs` would take now (free neighbours counted as one).
  std::optional<Mcb> first_fit(std::uint16_t paragraphs) const;
  // The most paragraphs one allocation could get now.
  std::uint16_t largest_free();
  DosError release(std::uint16_t block_segment);
  // Grows into a free block behind, or shrinks; on failure `largest_paragraphs` is the most this
  // block could have.
  Allocation resize(std::uint16_t block_segment, std::uint16_t paragraphs);
  void release_all_of(std::uint16_t owner);
  void set_name(std::uint16_t block_segment, std::string_view name);
  void set_owner(std::uint16_t block_segment, std::uint16_t owner);

  // Calls `visit` for each block in order; arena_trashed when a header is not 'M'/'Z' or the chain
  // runs past the end.
  DosError walk(const std::function<void(const Mcb&)>& visit) const;
  Mcb read(std::uint16_t mcb_segment) const;
  std::uint16_t first_mcb() const { return first_; }
  std::uint16_t end_segment() const { return end_; }

 private:
  void write(const Mcb& mcb);
  // The header of a block the chain holds, or nothing.
  bool find(std::uint16_t block_segment, Mcb& found) const;
  void merge_free_after(Mcb& mcb);
  void split(Mcb& mcb, std::uint16_t paragraphs);

  platform::Memory& memory_;
  std::uint16_t first_ = 0;
  std::uint16_t end_ = 0;
};

}  // namespace machine::dos
