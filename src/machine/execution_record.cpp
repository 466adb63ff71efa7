/*
 * Builds the execution record block by block and turns it into bytes and back. block pairs the
 * transfer that ended the previous block with the start of the new one, then looks the new block
 * up in seen_. On a miss, mark_block walks its instructions, sets their bits in starts_ and finds
 * how the block ends. That ending waits in pending_ for the next call, so blocks must be reported
 * in the order they run.
 */
#include "machine/execution_record.h"

#include <algorithm>
#include <cstring>

namespace machine {
namespace {

constexpr char map_signature[8] = {'M', 'S', 'N', 'M', 'A', 'P', '1', 0x1A};
constexpr std::size_t seen_slots = 1 << 14;

// Folds the higher address bits in, so blocks 4000h apart do not share a slot: 0 goes to slot 0,
// 4000h to slot 1. Blocks that do collide replace each other and are decoded again.
std::size_t seen_slot(std::uint32_t linear) { return (linear ^ (linear >> 14)) % seen_slots; }

void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

std::uint32_t get32(const std::string& in, std::size_t at) {
  std::uint32_t v = 0;
  // The cast to an unsigned byte keeps a char of 80h or more from being sign-extended over the
  // higher bytes.
  for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<std::uint8_t>(in[at + i])} << (8 * i);
  return v;
}

bool is_prefix(std::uint8_t b) {
  return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 ||
         b == 0x67 || b == 0xF0 || b == 0xF2 || b == 0xF3;
}

}  // namespace

std::optional<TransferKind> indirect_transfer(const std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size && is_prefix(bytes[i])) ++i;
  if (i >= size) return std::nullopt;
  const std::uint8_t op = bytes[i];
  if (op == 0xFF && i + 1 < size) {
    // The middle three bits of the ModRM byte select the operation: FF E3 gives 4, a jump. Values
    // 0, 1 and 6 are inc, dec and push, which transfer nothing.
    const int reg = bytes[i + 1] >> 3 & 7;
    if (reg == 2 || reg == 3) return TransferKind::call;
    if (reg == 4 || reg == 5) return TransferKind::jump;
    return std::nullopt;
  }
  if (op == 0xCA || op == 0xCB) return TransferKind::far_return;
  if (op == 0xCC || op == 0xCD || op == 0xCE) return TransferKind::interrupt;
  return std::nullopt;
}

ExecutionRecord::ExecutionRecord(const platform::Memory& memory, InstructionLength length)
    : memory_(&memory), length_(std::move(length)), starts_(platform::memory_bytes / 8), seen_(seen_slots) {}

void ExecutionRecord::block(std::uint32_t linear, std::uint32_t bytes) {
  if (pending_.kind) {
    // Most indirect transfers repeat: a small cache in front of the set keeps them cheap.
    const std::uint64_t key = std::uint64_t{pending_.site} << 32 | linear;
    // Pairs that share an entry evict each other, which costs only a repeated insert that the set
    // ignores.
    std::uint64_t& cached = recent_[(pending_.site ^ linear ^ (linear >> 7)) % recent_.size()];
    if (cached != key + 1) {
      cached = key + 1;
      if (transfers_.size() < max_transfers) transfers_.insert({pending_.site, linear, *pending_.kind});
    }
  }
  // Cleared before the range check, so a block outside memory cannot leave an old site to be
  // paired with a later block.
  pending_ = {};
  if (linear >= platform::memory_bytes) return;
  std::uint64_t head = 0;
  std::memcpy(&head, memory_->data() + linear, linear + 8 <= platform::memory_bytes ? 8 : 0);
  SeenBlock& seen = seen_[seen_slot(linear)];
  if (seen.linear != linear || seen.bytes != bytes || seen.head != head) {
    // The slot must be filled before mark_block, which finds it again by address and updates last
    // and ends_with.
    seen = {linear, bytes, head, linear, std::nullopt};
    mark_block(linear, bytes);
  }
  if (seen.ends_with) pending_ = {seen.last, seen.ends_with};
}

// A block at 1000h with instructions of 3 and 2 bytes sets the bits of 1000h and 1003h and leaves
// last at 1003h. Without a length function only the first address is marked.
void ExecutionRecord::mark_block(std::uint32_t linear, std::uint32_t bytes) {
  SeenBlock& seen = seen_[seen_slot(linear)];
  std::uint32_t at = linear;
  const std::uint32_t end = linear + bytes;
  while (at < end && at < platform::memory_bytes) {
    starts_[at >> 3] = static_cast<std::uint8_t>(starts_[at >> 3] | 1u << (at & 7));
    const std::uint8_t length = length_ ? length_(*memory_, at) : 0;
    if (length == 0) break;
    seen.last = at;
    at += length;
  }
  std::uint8_t last[16] = {};
  // At most the 16 bytes the buffer holds, and none past the block's end; an empty block gives 0
  // and so no transfer.
  const std::uint32_t last_bytes = std::min<std::uint32_t>(16, end > seen.last ? end - seen.last : 0);
  for (std::uint32_t i = 0; i < last_bytes; ++i) last[i] = memory_->read8(seen.last + i);
  seen.ends_with = indirect_transfer(last, last_bytes);
}

// Forgets only blocks that begin inside the loaded range; bits already set in starts_ stay.
void ExecutionRecord::note_load(std::uint32_t linear, std::uint32_t bytes) {
  loads_.push_back({linear, bytes});
  // Code loaded over code already seen is decoded afresh the next time it runs.
  for (SeenBlock& s : seen_)
    if (s.linear >= linear && s.linear < linear + bytes) s = {};
}

// Counts instruction starts, not their lengths: a three-byte instruction adds one.
std::uint32_t ExecutionRecord::instruction_bytes_marked() const {
  std::uint32_t n = 0;
  for (const std::uint8_t b : starts_) n += static_cast<std::uint32_t>(__builtin_popcount(b));
  return n;
}

void ExecutionRecord::clear() {
  std::fill(starts_.begin(), starts_.end(), 0);
  transfers_.clear();
  loads_.clear();
  std::fill(seen_.begin(), seen_.end(), SeenBlock{});
  // A pair left in this cache would be taken as already recorded and never reach the emptied set.
  recent_.fill(0);
  pending_ = {};
}

std::string ExecutionRecord::map_bytes() const {
  std::string out(map_signature, sizeof map_signature);
  put32(out, platform::memory_bytes);
  put32(out, static_cast<std::uint32_t>(transfers_.size()));
  put32(out, static_cast<std::uint32_t>(loads_.size()));
  out.append(reinterpret_cast<const char*>(starts_.data()), starts_.size());
  for (const Transfer& t : transfers_) {
    put32(out, t.site);
    put32(out, t.target);
    out.push_back(static_cast<char>(t.kind));
  }
  for (const ProgramLoad& l : loads_) {
    put32(out, l.linear);
    put32(out, l.bytes);
  }
  return out;
}

std::optional<ExecutionRecord> ExecutionRecord::from_map(const std::string& bytes, const platform::Memory& memory,
                                                         std::string& error) {
  constexpr std::size_t header = 20;
  if (bytes.size() < header || std::memcmp(bytes.data(), map_signature, sizeof map_signature) != 0) {
    error = "not an execution record (its first bytes are not MSNMAP1)";
    return std::nullopt;
  }
  const std::uint32_t covered = get32(bytes, 8);
  const std::uint64_t transfers = get32(bytes, 12);
  const std::uint64_t loads = get32(bytes, 16);
  if (covered != platform::memory_bytes) {
    error = "the record covers " + std::to_string(covered) + " bytes of memory, not " +
            std::to_string(platform::memory_bytes);
    return std::nullopt;
  }
  // The exact size is checked before the tables are read, as get32 checks no bounds. The 64-bit
  // counts keep the products from wrapping.
  const std::uint64_t expected = header + covered / 8 + transfers * 9 + loads * 8;
  if (bytes.size() != expected) {
    error = "the record is " + std::to_string(bytes.size()) + " bytes long where its header asks for " +
            std::to_string(expected);
    return std::nullopt;
  }
  ExecutionRecord r(memory, {});
  std::memcpy(r.starts_.data(), bytes.data() + header, covered / 8);
  std::size_t at = header + covered / 8;
  for (std::uint64_t i = 0; i < transfers; ++i, at += 9) {
    const auto kind = static_cast<std::uint8_t>(bytes[at + 8]);
    if (kind < 1 || kind > 4) {
      error = "transfer " + std::to_string(i) + " has an unknown kind " + std::to_string(kind);
      return std::nullopt;
    }
    r.transfers_.insert({get32(bytes, at), get32(bytes, at + 4), static_cast<TransferKind>(kind)});
  }
  for (std::uint64_t i = 0; i < loads; ++i, at += 8) r.loads_.push_back({get32(bytes, at), get32(bytes, at + 4)});
  return r;
}

}  // namespace machine
