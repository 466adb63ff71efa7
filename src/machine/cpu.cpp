#include "machine/cpu.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "machine/machine.h"
#include "machine/memory_window.h"

namespace machine {

namespace {

uc_engine* uc(void* engine) { return static_cast<uc_engine*>(engine); }

// The registers a trap or a guest call needs, read and written in one batch.
constexpr std::array<int, 16> register_ids = {
    UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
    UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS,
    UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_SS,  UC_X86_REG_FS,
    UC_X86_REG_GS};

// Beyond any address the guest can reach, so a slice ends only by count or stop.
constexpr std::uint64_t never_reached = 0x1FFFFFFF;

// The engine's buffer of translated code. Its default (1 GB) lets a guest that keeps rewriting
// its code drive the process's memory far up, and the engine crashes when the buffer fills, so
// the machine flushes it long before: once this many guest instructions were translated (at most
// about 250 bytes of the buffer each, measured with a hook before every instruction; fewer with
// the block hook alone), the slice ends and the next one starts on an empty buffer. The process
// keeps about the whole buffer resident once a guest has cycled through it.
constexpr std::size_t translation_buffer_bytes = std::size_t{32} << 20;
constexpr std::uint64_t translated_before_flush = 48'000;

}  // namespace

struct Cpu::Hooks {
  static std::size_t block_slot(std::uint64_t linear) {
    return static_cast<std::size_t>(linear ^ (linear >> 13)) % block_lengths_size;
  }
  static void interrupt(uc_engine*, std::uint32_t intno, void* user) {
    static_cast<Cpu*>(user)->machine_.on_interrupt(static_cast<std::uint8_t>(intno));
  }
  static bool invalid(uc_engine*, void* user) {
    auto* cpu = static_cast<Cpu*>(user);
    cpu->invalid_delivered_ = true;
    cpu->machine_.on_interrupt(0x06);  // IP is still at the opcode, as the processor leaves it
    return false;
  }
  // A word or doubleword IN or OUT reaches consecutive byte ports, as on the PC's bus (a program
  // sets a video register with one `out dx, ax`: the index to the port, the value to the next).
  static std::uint32_t in(uc_engine*, std::uint32_t port, int size, void* user) {
    auto* cpu = static_cast<Cpu*>(user);
    std::uint32_t value = 0;
    for (unsigned i = 0; i < static_cast<unsigned>(size); ++i)
      value |= std::uint32_t{cpu->machine_.port_in(static_cast<std::uint16_t>(port + i))} << (8 * i);
    return value;
  }
  static void out(uc_engine*, std::uint32_t port, int size, std::uint32_t value, void* user) {
    auto* cpu = static_cast<Cpu*>(user);
    for (unsigned i = 0; i < static_cast<unsigned>(size); ++i)
      cpu->machine_.port_out(static_cast<std::uint16_t>(port + i), static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // Before each block of translated code: the slice's count, and stops asked from elsewhere,
  // taken here, before the block runs, never in its middle. A slice ends only at a block that
  // was jumped to, not at one its predecessor falls through into: the engine ends a block after
  // STI, MOV SS and POP SS, so a slice never ends inside their interrupt shadow, and the
  // interrupts that wait between slices come where the processor would take them.
  static void block(uc_engine* engine, std::uint64_t address, std::uint32_t size, void* user) {
    auto* cpu = static_cast<Cpu*>(user);
    if (cpu->block_observer_ != nullptr) observe(*cpu, address, size);
    const BlockLength& known = (*cpu->block_lengths_)[block_slot(address)];
    std::uint32_t instructions = known.instructions;
    if (known.linear != address) {
      instructions = std::max(1u, size / 3);
      if (cpu->unknown_count_ < cpu->unknown_blocks_.size()) cpu->unknown_blocks_[cpu->unknown_count_++] = address;
    }
    if (address != cpu->block_end_ &&
        (cpu->executed_ + instructions > cpu->limit_ || cpu->stop_asked_.load(std::memory_order_relaxed) ||
         (cpu->end_when_interruptible_ && (cpu->eflags() & flag::interrupt) != 0))) {
      cpu->counted_stop_ = true;
      cpu->stop_linear_ = address;
      uc_emu_stop(engine);
      return;
    }
    cpu->executed_ += instructions;
    cpu->block_end_ = address + size;
  }
  // Apart from the count, so the plain path carries only the test above.
  static void observe(Cpu& cpu, std::uint64_t address, std::uint32_t size) {
    cpu.block_observer_->block(static_cast<std::uint32_t>(address), size);
  }
  // A block was translated (the engine reports new blocks only). A flush cannot be made while
  // the engine runs, so when one is due the slice ends at the next block it may end at.
  static void translated(uc_engine*, uc_tb* block, uc_tb*, void* user) {
    auto* cpu = static_cast<Cpu*>(user);
    (*cpu->block_lengths_)[block_slot(block->pc)] = {block->pc, block->icount};
    cpu->translated_ += block->icount;
    if (cpu->translated_ >= translated_before_flush) cpu->limit_ = cpu->executed_;
  }
};

Cpu::Cpu(Machine& machine)
    : machine_(machine), block_lengths_(std::make_unique<std::array<BlockLength, block_lengths_size>>()) {
  // The library loaded, not the headers built against: an older one found first at run time
  // would lack the buffer control this machine relies on.
  if (uc_version(nullptr, nullptr) < 0x02010000u)
    throw std::runtime_error("the CPU engine loaded is older than Unicorn 2.1");
  uc_engine* engine = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &engine) != UC_ERR_OK)
    throw std::runtime_error("the CPU engine could not be started");
  engine_ = engine;
  // Before the first mapping: the engine sets up its buffer then.
  if (uc_ctl_set_tcg_buffer_size(engine, translation_buffer_bytes) != UC_ERR_OK)
    throw std::runtime_error("the CPU engine refused the size of its translation buffer");
  if (uc_mem_map_ptr(engine, 0, platform::memory_bytes, UC_PROT_ALL, machine.memory().data()) != UC_ERR_OK)
    throw std::runtime_error("the CPU engine could not map the memory");
  uc_hook hook{};
  uc_hook_add(engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::interrupt), this, 1, 0);
  uc_hook_add(engine, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Hooks::invalid), this, 1,
              0);
  uc_hook_add(engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::in), this, 1, 0,
              UC_X86_INS_IN);
  uc_hook_add(engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::out), this, 1, 0,
              UC_X86_INS_OUT);
  uc_hook_add(engine, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Hooks::block), this, 1, 0);
  uc_hook_add(engine, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&Hooks::translated),
              this, 1, 0);
  Registers reset;
  reset.cs = rom_segment;
  set_registers(reset);
}

Cpu::~Cpu() {
  if (engine_ != nullptr) uc_close(uc(engine_));
}

// The slices are counted by the block hook rather than by the engine's own count, which puts a
// hook before every instruction and runs at half the speed or less: the hook knows where it
// stopped, so IP comes back exact on every engine version (2.0.1 leaves a linear address in EIP
// after its own count), and a run that ends with no stop of ours ended by HLT. Stops from
// elsewhere wait for the hook too: the engine's asynchronous stop can leave IP at the start of a
// block whose first instructions already ran.
Cpu::RunEnd Cpu::run_counted(std::uint64_t instructions, std::uint32_t& err) {
  executed_ = 0;
  limit_ = instructions;
  counted_stop_ = false;
  block_end_ = ~std::uint64_t{0};  // the first block may always be stopped at
  halt_asked_ = false;
  invalid_delivered_ = false;
  if (block_observer_ != nullptr) block_observer_->slice_started();
  const std::uint64_t begin = std::uint64_t{cs()} * 16 + ip();
  err = uc_emu_start(uc(engine_), begin, never_reached, 0, 0);
  learn_unknown_blocks();
  if (counted_stop_) {
    set_ip(static_cast<std::uint16_t>(stop_linear_ - std::uint64_t{cs()} * 16));
    return RunEnd::count;
  }
  if (err == UC_ERR_OK && !halt_asked_ && !invalid_delivered_) return RunEnd::halt;
  return RunEnd::other;
}

SliceEnd Cpu::run(std::uint64_t instructions) {
  if (stop_asked_.exchange(false)) return SliceEnd::normal;
  end_when_interruptible_ = false;
  flush_translations_when_full();
  std::uint32_t err = UC_ERR_OK;
  const RunEnd end = run_counted(instructions, err);
  if (halt_asked_) return SliceEnd::halted;
  if (err != UC_ERR_OK && !invalid_delivered_) {
    // IP past the segment or past the top of memory: the processor would fault. Keep IP inside
    // its segment and report the fault to the guest as an invalid opcode.
    if (err == UC_ERR_FETCH_UNMAPPED || err == UC_ERR_READ_UNMAPPED ||
        err == UC_ERR_WRITE_UNMAPPED || err == UC_ERR_FETCH_PROT) {
      set_ip(ip());
      machine_.on_interrupt(0x06);
      return SliceEnd::normal;
    }
    error_ = std::string("CPU engine: ") + uc_strerror(static_cast<uc_err>(err));
    return SliceEnd::fault;
  }
  if (end == RunEnd::halt && (eflags() & flag::interrupt) != 0) return SliceEnd::halted;
  return SliceEnd::normal;
}

void Cpu::learn_unknown_blocks() {
  for (std::size_t i = 0; i < unknown_count_; ++i) {
    uc_tb block{};
    if (uc_ctl_request_cache(uc(engine_), unknown_blocks_[i], &block) != UC_ERR_OK || block.icount == 0) continue;
    (*block_lengths_)[Hooks::block_slot(unknown_blocks_[i])] = {unknown_blocks_[i], block.icount};
    translated_ += block.icount;  // the engine translates it again if CS has changed since
  }
  unknown_count_ = 0;
}

void Cpu::flush_translations_when_full() {
  if (translated_ < translated_before_flush) return;
  uc_ctl_flush_tb(uc(engine_));
  translated_ = 0;
}

void Cpu::stop() { stop_asked_ = true; }

void Cpu::halt_until_interrupt() {
  halt_asked_ = true;
  uc_emu_stop(uc(engine_));
}

Registers Cpu::registers() const {
  std::array<std::uint32_t, register_ids.size()> values{};
  std::array<void*, register_ids.size()> pointers{};
  for (std::size_t i = 0; i < values.size(); ++i) pointers[i] = &values[i];
  uc_reg_read_batch(uc(engine_), const_cast<int*>(register_ids.data()), pointers.data(),
                    static_cast<int>(register_ids.size()));
  Registers r;
  r.eax = values[0];
  r.ebx = values[1];
  r.ecx = values[2];
  r.edx = values[3];
  r.esi = values[4];
  r.edi = values[5];
  r.ebp = values[6];
  r.esp = values[7];
  r.eip = values[8];
  r.eflags = values[9];
  r.cs = static_cast<std::uint16_t>(values[10]);
  r.ds = static_cast<std::uint16_t>(values[11]);
  r.es = static_cast<std::uint16_t>(values[12]);
  r.ss = static_cast<std::uint16_t>(values[13]);
  r.fs = static_cast<std::uint16_t>(values[14]);
  r.gs = static_cast<std::uint16_t>(values[15]);
  return r;
}

void Cpu::set_registers(const Registers& r) {
  std::array<std::uint32_t, register_ids.size()> values = {
      r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp, r.eip, r.eflags,
      r.cs,  r.ds,  r.es,  r.ss,  r.fs,  r.gs};
  std::array<void*, register_ids.size()> pointers{};
  for (std::size_t i = 0; i < values.size(); ++i) pointers[i] = &values[i];
  uc_reg_write_batch(uc(engine_), const_cast<int*>(register_ids.data()), pointers.data(),
                     static_cast<int>(register_ids.size()));
}

void Cpu::update_registers(const Registers& before, const Registers& after) {
  const std::array<std::uint32_t, register_ids.size()> old_values = {
      before.eax, before.ebx, before.ecx, before.edx, before.esi, before.edi, before.ebp,
      before.esp, before.eip, before.eflags, before.cs, before.ds, before.es, before.ss,
      before.fs, before.gs};
  std::array<std::uint32_t, register_ids.size()> values = {
      after.eax, after.ebx, after.ecx, after.edx, after.esi, after.edi, after.ebp, after.esp,
      after.eip, after.eflags, after.cs, after.ds, after.es, after.ss, after.fs, after.gs};
  std::array<int, register_ids.size()> ids{};
  std::array<void*, register_ids.size()> pointers{};
  std::size_t changed = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] == old_values[i]) continue;
    ids[changed] = register_ids[i];
    pointers[changed] = &values[i];
    ++changed;
  }
  if (changed > 0) uc_reg_write_batch(uc(engine_), ids.data(), pointers.data(), static_cast<int>(changed));
}

std::uint16_t Cpu::cs() const {
  std::uint32_t v = 0;
  uc_reg_read(uc(engine_), UC_X86_REG_CS, &v);
  return static_cast<std::uint16_t>(v);
}

std::uint16_t Cpu::ip() const {
  std::uint32_t v = 0;
  uc_reg_read(uc(engine_), UC_X86_REG_EIP, &v);
  return static_cast<std::uint16_t>(v);
}

std::uint32_t Cpu::eflags() const {
  std::uint32_t v = 0;
  uc_reg_read(uc(engine_), UC_X86_REG_EFLAGS, &v);
  return v;
}

void Cpu::set_ip(std::uint16_t ip) {
  std::uint32_t v = ip;
  uc_reg_write(uc(engine_), UC_X86_REG_EIP, &v);
}

void Cpu::set_eflags(std::uint32_t eflags) {
  uc_reg_write(uc(engine_), UC_X86_REG_EFLAGS, &eflags);
}

void Cpu::enter_interrupt(std::uint8_t n) {
  // Only the registers an interrupt entry touches: this runs for every INT the guest makes.
  int ids[] = {UC_X86_REG_SS, UC_X86_REG_ESP, UC_X86_REG_CS, UC_X86_REG_EIP, UC_X86_REG_EFLAGS};
  std::uint32_t v[5] = {};
  void* p[5] = {&v[0], &v[1], &v[2], &v[3], &v[4]};
  uc_reg_read_batch(uc(engine_), ids, p, 5);
  platform::Memory& m = machine_.memory();
  const auto ss = static_cast<std::uint16_t>(v[0]);
  auto sp = static_cast<std::uint16_t>(v[1]);
  auto push = [&](std::uint32_t value) {
    sp = static_cast<std::uint16_t>(sp - 2);
    m.write16(ss, sp, static_cast<std::uint16_t>(value));
  };
  push(v[4]);
  push(v[2]);
  push(v[3]);
  v[1] = (v[1] & 0xFFFF0000u) | sp;
  v[2] = m.read16(0, static_cast<std::uint16_t>(n * 4 + 2));
  v[3] = m.read16(0, static_cast<std::uint16_t>(n * 4));
  v[4] &= ~(flag::interrupt | flag::trap);
  uc_reg_write_batch(uc(engine_), ids + 1, p + 1, 4);
}

void Cpu::drop_translations(std::uint32_t begin, std::uint32_t bytes) {
  uc_ctl_remove_cache(uc(engine_), begin, std::uint64_t{begin} + bytes);
}

namespace {

std::uint64_t window_load(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
  auto* window = static_cast<MemoryWindow*>(user);
  std::uint64_t value = 0;
  for (unsigned i = 0; i < size; ++i)
    value |= std::uint64_t{window->load(static_cast<std::uint32_t>(offset + i))} << (8 * i);
  return value;
}

void window_store(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
  auto* window = static_cast<MemoryWindow*>(user);
  for (unsigned i = 0; i < size; ++i)
    window->store(static_cast<std::uint32_t>(offset + i), static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

bool Cpu::map_window(std::uint32_t begin, std::uint32_t bytes, MemoryWindow* window) {
  uc_engine* engine = uc(engine_);
  if (uc_mem_unmap(engine, begin, bytes) != UC_ERR_OK) return false;
  const uc_err err = window != nullptr
                         ? uc_mmio_map(engine, begin, bytes, &window_load, window, &window_store, window)
                         : uc_mem_map_ptr(engine, begin, bytes, UC_PROT_ALL, machine_.memory().data() + begin);
  return err == UC_ERR_OK;
}

}  // namespace machine
