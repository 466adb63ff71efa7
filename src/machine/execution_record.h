#pragma once
// The execution record: while it is on, every byte of memory where an instruction began, every
// indirect transfer with the place it went (jmp or call through a register or memory, retf, int),
// and every program module DOS loaded. Code told from data by watching it run, for the whole-program
// rip; saved beside a snapshot as SNAPnnnn.MAP (the layout is in map_bytes).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "machine/cpu.h"
#include "platform/memory.h"

namespace machine {

enum class TransferKind : std::uint8_t {
  jump = 1,         // jmp near or far through a register or memory
  call = 2,         // call near or far through a register or memory
  far_return = 3,   // retf (a far return, or a far jump made of one)
  interrupt = 4,    // int n, int3, into: the vector taken
};

struct Transfer {
  std::uint32_t site = 0;    // linear address of the transfer instruction
  std::uint32_t target = 0;  // linear address it went to
  TransferKind kind = TransferKind::jump;
  auto operator<=>(const Transfer&) const = default;
};

struct ProgramLoad {
  std::uint32_t linear = 0;  // where the module's first byte went
  std::uint32_t bytes = 0;
  bool operator==(const ProgramLoad&) const = default;
};

class ExecutionRecord final : public BlockObserver {
 public:
  // The length of the instruction at a linear address (0 when none can be read there). The
  // machine knows no instruction set of its own; the disassembler supplies this.
  using InstructionLength = std::function<std::uint8_t(const platform::Memory&, std::uint32_t linear)>;

  ExecutionRecord(const platform::Memory& memory, InstructionLength length);

  void block(std::uint32_t linear, std::uint32_t bytes) override;
  void slice_started() override { pending_ = {}; }
  void note_load(std::uint32_t linear, std::uint32_t bytes);

  bool instruction_at(std::uint32_t linear) const {
    return linear < platform::memory_bytes && (starts_[linear >> 3] >> (linear & 7) & 1) != 0;
  }
  const std::set<Transfer>& transfers() const { return transfers_; }
  const std::vector<ProgramLoad>& loads() const { return loads_; }
  std::uint32_t instruction_bytes_marked() const;
  void clear();

  // The record as SNAPnnnn.MAP holds it, all numbers little-endian:
  //   8 bytes  "MSNMAP1" and 1Ah
  //   4 bytes  B, the bytes of memory covered (110000h: the megabyte and the 64 KiB above)
  //   4 bytes  T, transfers;  4 bytes  L, program loads
  //   B/8 bytes  a bit for each linear address, set where an instruction began: bit (a mod 8)
  //            of byte (a div 8)
  //   T times 9 bytes  site (4), target (4), kind (1: jmp, 2: call, 3: retf, 4: int)
  //   L times 8 bytes  linear address of the module's first byte (4), its length (4)
  std::string map_bytes() const;
  // A record read back from those bytes; nothing, with `error` saying why, when they are not one.
  static std::optional<ExecutionRecord> from_map(const std::string& bytes, const platform::Memory& memory,
                                                 std::string& error);

 private:
  void mark_block(std::uint32_t linear, std::uint32_t bytes);

  const platform::Memory* memory_;
  InstructionLength length_;
  std::vector<std::uint8_t> starts_;
  std::set<Transfer> transfers_;
  std::vector<ProgramLoad> loads_;
  // Blocks already decoded, direct-mapped by address, with their first bytes so that code
  // loaded over old code is decoded again.
  struct SeenBlock {
    std::uint32_t linear = ~0u;
    std::uint32_t bytes = 0;
    std::uint64_t head = 0;
    std::uint32_t last = 0;  // linear address of its last instruction
    std::optional<TransferKind> ends_with;
  };
  std::vector<SeenBlock> seen_;
  // The indirect transfer that ended the block run last, whose target is the next block.
  struct Pending {
    std::uint32_t site = 0;
    std::optional<TransferKind> kind;
  } pending_;
  // Transfers just noted, by a hash of site and target (key + 1; 0 is empty).
  std::array<std::uint64_t, 256> recent_{};
  // Bounds the set when a program jumps through registers all over memory.
  static constexpr std::size_t max_transfers = 1 << 20;
};

// The transfer an instruction makes through a register, memory or a vector, if any, from its
// bytes (prefixes first).
std::optional<TransferKind> indirect_transfer(const std::uint8_t* bytes, std::size_t size);

}  // namespace machine
