#pragma once
// The CPU engine behind the machine. The only place that knows the engine: it maps the memory,
// runs guest code in slices, and turns the engine's interrupt, invalid-opcode and port events into
// the machine's: INT n through the vector table, service traps, exceptions.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "machine/registers.h"

namespace machine {

class Machine;
class MemoryWindow;

// Told of every block of guest code just before it runs (the execution record); the plain
// machine has none, and its slices pay one test per block for the possibility.
class BlockObserver {
 public:
  virtual ~BlockObserver() = default;
  // The block of `bytes` at `linear` runs next (or first thing in the next slice).
  virtual void block(std::uint32_t linear, std::uint32_t bytes) = 0;
  // A slice begins: what ran before it (an interrupt delivered in between, say) leads nowhere.
  virtual void slice_started() = 0;
};

enum class SliceEnd {
  normal,       // the count ran out, or a stop was asked
  halted,       // HLT with IF=1, or a service waits: idle until an interrupt
  fault,        // the engine failed (see Cpu::error())
};

class Cpu {
 public:
  explicit Cpu(Machine& machine);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Runs about `instructions` (more than 0) guest instructions from CS:IP: at most that many, or
  // a few more when the slice may not end in the middle of a run of blocks (see cpu.cpp).
  SliceEnd run(std::uint64_t instructions);
  // Stops the running slice soon; safe from any thread and from hooks.
  void stop();
  // Ends the slice at the first block it may end at with interrupts enabled, so that the
  // interrupts waiting between slices can come at once.
  void end_slice_when_interruptible() { end_when_interruptible_ = true; }
  // Stops the slice and marks the CPU idle until the next interrupt (a waiting service).
  void halt_until_interrupt();

  Registers registers() const;
  void set_registers(const Registers& regs);
  // Writes only the registers that differ from `before` (writes are costly inside the engine's
  // hooks, and a write of CS or IP makes it leave the translated block).
  void update_registers(const Registers& before, const Registers& after);
  std::uint16_t cs() const;
  std::uint16_t ip() const;
  std::uint32_t eflags() const;
  void set_ip(std::uint16_t ip);
  void set_eflags(std::uint32_t eflags);

  // Pushes FLAGS, CS, IP and enters vector n as the processor does for an interrupt.
  void enter_interrupt(std::uint8_t n);
  void drop_translations(std::uint32_t begin, std::uint32_t bytes);
  // Nothing, or who sees every block run from now on.
  void set_block_observer(BlockObserver* observer) { block_observer_ = observer; }
  // Sends the guest's accesses to [begin, begin + bytes) to `window`, or, with none, back to the
  // memory array. Page-aligned; safe inside a trap. False if the engine refused.
  bool map_window(std::uint32_t begin, std::uint32_t bytes, MemoryWindow* window);
  const std::string& error() const { return error_; }

 private:
  struct Hooks;
  // Runs up to `instructions` and tells how the run ended.
  enum class RunEnd { count, halt, other };
  RunEnd run_counted(std::uint64_t instructions, std::uint32_t& err);
  void flush_translations_when_full();
  Machine& machine_;
  void* engine_ = nullptr;  // uc_engine*, opaque outside cpu.cpp
  std::atomic<bool> stop_asked_{false};
  bool halt_asked_ = false;
  bool end_when_interruptible_ = false;
  bool invalid_delivered_ = false;
  // The count of a run, kept by the block hook: instructions run and the limit.
  std::uint64_t executed_ = 0;
  std::uint64_t limit_ = 0;
  bool counted_stop_ = false;
  std::uint64_t stop_linear_ = 0;  // where the count stopped the run, not yet run
  std::uint64_t block_end_ = 0;    // the linear address just past the block run last
  // Instructions in each translated block, by its linear address (direct-mapped; a block not
  // found is estimated from its size).
  struct BlockLength {
    std::uint64_t linear = ~std::uint64_t{0};
    std::uint32_t instructions = 0;
  };
  static constexpr std::size_t block_lengths_size = 8192;
  std::unique_ptr<std::array<BlockLength, block_lengths_size>> block_lengths_;
  // Blocks run but not found there (the engine reports no block it translates first in a run or
  // after an interrupt); asked of the engine after the run.
  std::array<std::uint64_t, 32> unknown_blocks_{};
  std::size_t unknown_count_ = 0;
  void learn_unknown_blocks();
  // Guest instructions translated since the last flush of the translation buffer.
  std::uint64_t translated_ = 0;
  std::string error_;
  BlockObserver* block_observer_ = nullptr;
};

}  // namespace machine
