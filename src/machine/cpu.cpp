#include "machine/cpu.h"

#include <unicorn/unicorn.h>

#include <array>
#include <stdexcept>

#include "machine/machine.h"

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

}  // namespace

struct Cpu::Hooks {
  static void interrupt(uc_engine*, std::uint32_t intno, void* user) {
    static_cast<Cpu*>(user)->machine_.on_interrupt(static_cast<std::uint8_t>(intno));
  }
  static bool invalid(uc_engine*, void* user) {
    auto* cpu = static_cast<Cpu*>(user);
    cpu->invalid_delivered_ = true;
    cpu->machine_.on_interrupt(0x06);  // IP is still at the opcode, as the processor leaves it
    return false;
  }
  static std::uint32_t in(uc_engine*, std::uint32_t port, int, void* user) {
    return static_cast<Cpu*>(user)->machine_.port_in(static_cast<std::uint16_t>(port));
  }
  static void out(uc_engine*, std::uint32_t port, int, std::uint32_t value, void* user) {
    static_cast<Cpu*>(user)->machine_.port_out(static_cast<std::uint16_t>(port),
                                                 static_cast<std::uint8_t>(value));
  }
};

Cpu::Cpu(Machine& machine) : machine_(machine) {
  uc_engine* engine = nullptr;
  if (uc_open(UC_ARCH_X86, UC_MODE_16, &engine) != UC_ERR_OK)
    throw std::runtime_error("the CPU engine could not be started");
  engine_ = engine;
  if (uc_mem_map_ptr(engine, 0, memory_bytes, UC_PROT_ALL, machine.memory().data()) != UC_ERR_OK)
    throw std::runtime_error("the CPU engine could not map the memory");
  uc_hook hook{};
  uc_hook_add(engine, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::interrupt), this, 1, 0);
  uc_hook_add(engine, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&Hooks::invalid), this, 1,
              0);
  uc_hook_add(engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::in), this, 1, 0,
              UC_X86_INS_IN);
  uc_hook_add(engine, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&Hooks::out), this, 1, 0,
              UC_X86_INS_OUT);
  Registers reset;
  reset.cs = rom_segment;
  set_registers(reset);
}

Cpu::~Cpu() {
  if (engine_ != nullptr) uc_close(uc(engine_));
}

SliceEnd Cpu::run(std::uint64_t instructions) {
  if (stop_asked_.exchange(false)) return SliceEnd::normal;
  halt_asked_ = false;
  invalid_delivered_ = false;
  const std::uint64_t begin = std::uint64_t{cs()} * 16 + ip();
  // Always counted. Uncounted runs ended by the engine's timeout are twice as fast, but such a
  // stop that meets a store into a page of translated code (data beside code, as in any .COM
  // program) leaves IP at the start of the block with its first instructions already done: a
  // pop runs twice.
  const uc_err err = uc_emu_start(uc(engine_), begin, never_reached, 0, instructions);
  if (halt_asked_) return SliceEnd::halted;
  if (err == UC_ERR_OK && !invalid_delivered_ && !stop_asked_) repair_ip_after_count();
  if (err != UC_ERR_OK && !invalid_delivered_) {
    // IP past the segment or past the top of memory: the processor would fault. Keep IP inside
    // its segment and report the fault to the guest as an invalid opcode.
    if (err == UC_ERR_FETCH_UNMAPPED || err == UC_ERR_READ_UNMAPPED ||
        err == UC_ERR_WRITE_UNMAPPED || err == UC_ERR_FETCH_PROT) {
      set_ip(ip());
      machine_.on_interrupt(0x06);
      return SliceEnd::normal;
    }
    error_ = std::string("CPU engine: ") + uc_strerror(err);
    return SliceEnd::fault;
  }
  // HLT ends a slice like a count does; the byte behind IP tells them apart.
  const std::uint32_t linear = std::uint32_t{cs()} * 16 + static_cast<std::uint16_t>(ip() - 1);
  if ((eflags() & flag::interrupt) != 0 && machine_.memory().read8(linear) == 0xF4)
    return SliceEnd::halted;
  return SliceEnd::normal;
}

void Cpu::stop() {
  stop_asked_ = true;
  uc_emu_stop(uc(engine_));
}

void Cpu::halt_until_interrupt() {
  halt_asked_ = true;
  uc_emu_stop(uc(engine_));
}

void Cpu::step() {
  const std::uint64_t begin = std::uint64_t{cs()} * 16 + ip();
  if (uc_emu_start(uc(engine_), begin, never_reached, 0, 1) == UC_ERR_OK) repair_ip_after_count();
}

// The engine (Unicorn 2.0.1) leaves the linear address, CS * 16 + IP, in EIP when the count ends a
// run; the next run would then start at CS:linear, far from where the guest was. HLT, the other
// quiet end of a counted run, leaves the offset just past its byte, as does a stop at CS 0.
void Cpu::repair_ip_after_count() {
  std::uint32_t eip = 0;
  uc_reg_read(uc(engine_), UC_X86_REG_EIP, &eip);
  const std::uint32_t base = std::uint32_t{cs()} * 16;
  if (eip < base || base == 0) return;
  if (eip <= 0xFFFF && machine_.memory().read8(base + static_cast<std::uint16_t>(eip - 1)) == 0xF4) return;
  set_ip(static_cast<std::uint16_t>(eip - base));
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
  Memory& m = machine_.memory();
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

}  // namespace machine
