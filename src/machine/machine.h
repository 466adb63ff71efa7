#pragma once
// The emulated PC: memory, CPU, interrupt controller, clock, keyboard controller, the ROM with its
// service stubs, and host tasks that make guest calls. BIOS and DOS attach their services to it.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "machine/host_notices.h"
#include "machine/registers.h"
#include "machine/rom_traps.h"
#include "platform/memory.h"

namespace machine {

class Cpu;
class Tasks;
class Pic;
class Clock;
class KeyboardController;
class ExecutionRecord;
class VideoCard;

// What a synchronous service asks of the dispatcher once it returns.
enum class TrapResult {
  done,          // go on behind the trap (the stub's iret follows)
  wait,          // run the trap again once an interrupt has come (the CPU idles with IF=1)
};

// Host code that runs inside the trap, on the registers at the trap (CS:IP at the trap's number,
// SS:SP at the iret frame of the interrupt that reached the stub).
using TrapHandler = std::function<TrapResult(Registers& regs)>;
// Host code that runs on a fiber of its own and may make guest calls; `regs` are the registers at
// the trap and what it leaves there is what the guest gets back.
using TaskTrapHandler = std::function<void(Registers& regs)>;
using PortIn = std::function<std::uint8_t(std::uint16_t port)>;
using PortOut = std::function<void(std::uint16_t port, std::uint8_t value)>;

struct MachineOptions {
  // Deterministic runs advance the clock with the instructions run; the interactive run paces
  // machine time to wall time. Both slice by instruction count.
  bool deterministic = true;
  std::uint32_t slice_instructions = 20000;
  // The interactive machine's slices: long enough to cost little, short enough to feel instant.
  static constexpr std::uint32_t interactive_slice_instructions = 400000;
};

enum class MachineState {
  running,
  stopped,       // request_stop(), or the last top-level task ended
  cpu_fault,     // the CPU engine failed; last_error() says why
};

class Machine {
 public:
  explicit Machine(MachineOptions options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  platform::Memory& memory() { return memory_; }
  const platform::Memory& memory() const { return memory_; }
  Pic& pic();
  Clock& clock();
  KeyboardController& keyboard();
  VideoCard& video();
  const VideoCard& video() const;
  const MachineOptions& options() const { return options_; }
  HostNotices& notices() { return notices_; }

  // --- traps ----------------------------------------------------------------------------------
  void set_trap_handler(TrapId id, TrapHandler handler);
  void set_task_trap_handler(TrapId id, TaskTrapHandler handler);
  // F000:offset of the stub `int FEh; db id; iret` of a trap.
  platform::FarAddress trap_stub(TrapId id) const;
  // Places code in the ROM segment and gives its address (BIOS entry points written as x86).
  platform::FarAddress rom_place(std::span<const std::uint8_t> code);
  // Points vector n at an address.
  void set_vector(std::uint8_t n, platform::FarAddress handler);
  platform::FarAddress vector(std::uint8_t n) const;
  // Called for IN/OUT on a port; ports nobody claims read FFh.
  void set_port(std::uint16_t port, PortIn in, PortOut out);

  // --- host tasks and guest calls -----------------------------------------------------------
  // Starts host code on a fiber with the guest registers `base` (its guest calls use base's stack);
  // `owner` is the DOS process it acts for (tasks of a process end when the process ends).
  // With `ends_run`, the machine stops when the task ends (the command prompt's `exit`).
  void start_task(std::function<void()> body, const Registers& base, std::uint16_t owner,
                  bool ends_run = false);
  // From host code on a task: INT n in the guest with `in` (SS:SP are the task's own), back here
  // when the handler returns; the result holds the registers and flags it returned with.
  Registers guest_interrupt(std::uint8_t n, const Registers& in);
  // From host code on a task: a far call to `target`, which ends with RETF.
  Registers guest_far_call(platform::FarAddress target, const Registers& in);
  bool in_task() const;
  // The registers a task service returns to the guest (the trap registers), innermost task.
  Registers& task_registers();
  // Ends (unwinds) every task acting for a process, innermost first, except the running one.
  void cancel_tasks_of(std::uint16_t owner);
  // Who a task service started now acts for (DOS tells the machine its current process).
  void set_owner_query(std::function<std::uint16_t()> query);

  // Host code changed guest code (a program load): drop translations of that range.
  void code_changed(std::uint32_t linear_begin, std::uint32_t bytes);

  // --- the execution record ----------------------------------------------------------------
  // The record the machine fills while recording is on (owned by the caller; none by default).
  void set_execution_record(ExecutionRecord* record);
  ExecutionRecord* execution_record() { return record_; }
  void set_recording(bool on);
  bool recording() const { return recording_; }

  // --- running ------------------------------------------------------------------------------
  // Runs one slice: interrupts due, then guest instructions, then the clock.
  MachineState run_slice();
  // Runs slices until the state is no longer running or `until` says stop (checked between slices).
  MachineState run(const std::function<bool()>& until = {});
  // Safe from any thread (a signal, a timeout, the front end).
  void request_stop();
  MachineState state() const { return state_; }
  const std::string& last_error() const { return last_error_; }
  // True while the CPU idles waiting for an interrupt (HLT, or a service waiting for a key).
  bool idle() const;
  // Called once per slice after the clock moved (the key script feeder, the front end).
  void set_slice_observer(std::function<void()> observer);

  // Registers of the CPU now (between slices, or inside a trap).
  Registers registers() const;
  void set_registers(const Registers& regs);
  // Pushes FLAGS, CS, IP and enters vector n, as the processor does for an interrupt.
  void enter_interrupt(std::uint8_t n);
  // Where the guest runs when no program does: `sti; hlt; jmp` in the ROM.
  platform::FarAddress idle_loop() const;

 private:
  friend class Cpu;
  friend class Tasks;
  // From the CPU engine: INT n, an exception, or a service trap (`int FEh`).
  void on_interrupt(std::uint8_t n);
  void on_trap();
  std::uint8_t port_in(std::uint16_t port);
  void port_out(std::uint16_t port, std::uint8_t value);
  void deliver_hardware_interrupts();
  void build_rom();
  void attach_video();

  struct Trap {
    TrapHandler handler;
    TaskTrapHandler task_handler;
  };
  struct Port {
    PortIn in;
    PortOut out;
  };
  std::array<Trap, 256> traps_{};
  std::array<Port, 0x400> ports_{};
  std::uint16_t rom_free_offset_ = 0;
  platform::FarAddress idle_loop_{};
  std::function<void()> slice_observer_;
  std::function<std::uint16_t()> owner_query_;
  std::atomic<bool> stop_requested_{false};
  bool idle_ = false;
  std::chrono::steady_clock::time_point wall_start_ = std::chrono::steady_clock::now();
  // When the running slice began, for the wall-time budget of an interactive slice (on_trap).
  std::chrono::steady_clock::time_point slice_wall_start_ = wall_start_;
  MachineOptions options_;
  HostNotices notices_;
  platform::Memory memory_;
  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<KeyboardController> keyboard_;
  std::unique_ptr<Tasks> tasks_;
  std::unique_ptr<Cpu> cpu_;
  std::unique_ptr<VideoCard> video_;
  MachineState state_ = MachineState::running;
  std::string last_error_;
  ExecutionRecord* record_ = nullptr;
  bool recording_ = false;
};

}  // namespace machine
