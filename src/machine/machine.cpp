/*
 * Builds the emulated PC and drives it slice by slice. run_slice hands a due interrupt to the
 * guest, runs instructions or lets idle time pass, moves the clock and calls the observer; run
 * repeats that. While instructions run, the CPU engine calls back through on_interrupt, where int
 * FEh leads to a host service and other numbers go through the guest's vector table. The idle_
 * flag ties these together: a halt or a waiting service sets it, a delivered interrupt clears it.
 */
#include "machine/machine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "machine/clock.h"
#include "machine/cpu.h"
#include "machine/execution_record.h"
#include "machine/keyboard_controller.h"
#include "machine/pic.h"
#include "machine/tasks.h"
#include "machine/video_card.h"

namespace machine {

namespace {
// The service stubs fill the start of the ROM, four bytes each: int FEh; db id; iret.
constexpr std::uint16_t stub_bytes = 4;
constexpr std::uint16_t rom_code_start = 256 * stub_bytes;
}  // namespace

Machine::Machine(MachineOptions options)
    : options_(options),
      pic_(std::make_unique<Pic>()),
      clock_(std::make_unique<Clock>()),
      keyboard_(std::make_unique<KeyboardController>()),
      tasks_(std::make_unique<Tasks>(*this)) {
  // Runs while cpu_ is still null, which rom_place allows for, and sets idle_loop_, which the
  // start registers below need.
  build_rom();
  cpu_ = std::make_unique<Cpu>(*this);
  Registers start;
  start.cs = idle_loop_.segment;
  start.eip = idle_loop_.offset;
  start.ss = 0x0030;  // a small stack below the BIOS data area until DOS has one
  start.esp = 0x0100;
  start.eflags = 0x0202;
  cpu_->set_registers(start);
  // An interrupt nobody serves ends up here and returns through the stub's iret with its registers
  // as they were.
  set_trap_handler(TrapId::unhandled, [](Registers&) { return TrapResult::done; });
  for (int n = 0; n < 256; ++n) set_vector(static_cast<std::uint8_t>(n), trap_stub(TrapId::unhandled));
  set_port(pic_command_port, [this](std::uint16_t) { return pic_->read_command(); },
           [this](std::uint16_t, std::uint8_t value) {
             pic_->command(value);
             // Interrupts are taken between slices: one the EOI has just let through ends this
             // slice, or a long slice would hold a key back behind every timer tick.
             if (pic_->pending()) cpu_->stop();
           });
  set_port(pic_mask_port, [this](std::uint16_t) { return pic_->mask(); },
           [this](std::uint16_t, std::uint8_t value) { pic_->set_mask(value); });
  // Reading the port frees the latch, so a later slice can hand over the next queued scan code.
  // Writes are dropped.
  set_port(keyboard_data_port, [this](std::uint16_t) { return keyboard_->read_data(); },
           [](std::uint16_t, std::uint8_t) {});
  set_port(keyboard_status_port, [this](std::uint16_t) { return keyboard_->status(); },
           [](std::uint16_t, std::uint8_t) {});
  attach_video();
}

void Machine::attach_video() {
  // The callback maps the card over the graphics window while `planar` is true and passes null
  // otherwise. It goes through cpu_, so the card is attached after the CPU exists.
  video_ = std::make_unique<VideoCard>(*clock_, [this](bool planar) {
    cpu_->map_window(graphics_window_linear, plane_bytes, planar ? video_.get() : nullptr);
  });
  const auto in = [this](std::uint16_t port) { return video_->port_in(port); };
  const auto out = [this](std::uint16_t port, std::uint8_t value) { video_->port_out(port, value); };
  for (std::uint16_t port = attribute_port; port <= graphics_index_port + 1; ++port) set_port(port, in, out);
  for (std::uint16_t port : {cga_colour_select_port, colour_status_port, mono_status_port}) set_port(port, in, out);
}

// Left alone, members would go in reverse order of declaration: the card, then the CPU, then the
// tasks. The resets turn that order round.
Machine::~Machine() {
  tasks_.reset();  // unwind host tasks while the CPU still exists
  cpu_.reset();    // before the card whose planes it may map
}

Pic& Machine::pic() { return *pic_; }
Clock& Machine::clock() { return *clock_; }
KeyboardController& Machine::keyboard() { return *keyboard_; }
VideoCard& Machine::video() { return *video_; }
const VideoCard& Machine::video() const { return *video_; }

void Machine::build_rom() {
  for (int id = 0; id < 256; ++id) {
    // The id times four is the stub's offset: id 21h lies at F000:0084, linear F0084h.
    const std::uint32_t at = platform::FarAddress{rom_segment, static_cast<std::uint16_t>(id * stub_bytes)}.linear();
    memory_.write8(at, 0xCD);
    memory_.write8(at + 1, trap_interrupt);
    memory_.write8(at + 2, static_cast<std::uint8_t>(id));
    memory_.write8(at + 3, 0xCF);
  }
  rom_free_offset_ = rom_code_start;
  // sti; hlt; jmp back to the hlt
  const std::uint8_t idle[] = {0xFB, 0xF4, 0xEB, 0xFD};
  // The jump ends at offset 4 and its displacement FDh is -3, so it lands on offset 1, the hlt.
  idle_loop_ = rom_place(idle);
  // The machine's identity where programs look for it: a BIOS date and the AT model byte.
  const char date[] = "12/22/26";
  // Eight characters without the closing zero fill FFFF5h to FFFFCh. They are written past
  // rom_place, so code placed in the ROM has to end below F000:FFF5.
  for (int i = 0; i < 8; ++i) memory_.write8(0xFFFF5 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(date[i]));
  memory_.write8(0xFFFFE, 0xFC);
}

// Replaces the whole entry, so a trap has either a synchronous or a task handler and the last
// registration wins.
void Machine::set_trap_handler(TrapId id, TrapHandler handler) {
  traps_[static_cast<std::uint8_t>(id)] = {std::move(handler), {}};
}

void Machine::set_task_trap_handler(TrapId id, TaskTrapHandler handler) {
  traps_[static_cast<std::uint8_t>(id)] = {{}, std::move(handler)};
}

platform::FarAddress Machine::trap_stub(TrapId id) const {
  return {rom_segment, static_cast<std::uint16_t>(static_cast<std::uint8_t>(id) * stub_bytes)};
}

// Hands out ROM space upwards from rom_free_offset_; nothing is ever given back. Once the CPU
// exists, its translations of the range are dropped, as they would stand for the old bytes.
platform::FarAddress Machine::rom_place(std::span<const std::uint8_t> code) {
  const platform::FarAddress at{rom_segment, rom_free_offset_};
  memory_.write_block(at, code);
  rom_free_offset_ = static_cast<std::uint16_t>(rom_free_offset_ + code.size());
  if (cpu_) cpu_->drop_translations(at.linear(), static_cast<std::uint32_t>(code.size()));
  return at;
}

// A vector is the offset followed by the segment: vector 21h has its offset at 0000:0084 and its
// segment at 0000:0086.
void Machine::set_vector(std::uint8_t n, platform::FarAddress handler) {
  memory_.write16(0, static_cast<std::uint16_t>(n * 4), handler.offset);
  memory_.write16(0, static_cast<std::uint16_t>(n * 4 + 2), handler.segment);
}

// Reads guest memory each time, so it sees handlers that guest programs have hooked in.
platform::FarAddress Machine::vector(std::uint8_t n) const {
  return {memory_.read16(0, static_cast<std::uint16_t>(n * 4 + 2)),
          memory_.read16(0, static_cast<std::uint16_t>(n * 4))};
}

// A second claim replaces the first. Ports beyond the table (400h and up) are ignored here and
// behave as unclaimed.
void Machine::set_port(std::uint16_t port, PortIn in, PortOut out) {
  if (port < ports_.size()) ports_[port] = {std::move(in), std::move(out)};
}

std::uint8_t Machine::port_in(std::uint16_t port) {
  if (port < ports_.size() && ports_[port].in) return ports_[port].in(port);
  return 0xFF;
}

void Machine::port_out(std::uint16_t port, std::uint8_t value) {
  if (port < ports_.size() && ports_[port].out) ports_[port].out(port, value);
}

void Machine::start_task(std::function<void()> body, const Registers& base, std::uint16_t owner,
                         bool ends_run) {
  tasks_->start_top_level(std::move(body), base, owner, ends_run);
}

// Enters as the processor would: the handler starts with IF and TF clear, while the caller's own
// flags are passed on unchanged beside the entry registers.
Registers Machine::guest_interrupt(std::uint8_t n, const Registers& in) {
  Registers entry = in;
  const platform::FarAddress target = vector(n);
  entry.cs = target.segment;
  entry.eip = target.offset;
  entry.eflags = in.eflags & ~(flag::interrupt | flag::trap);
  return tasks_->call(entry, in.flags(), true);
}

// Unlike an interrupt, a far call leaves IF and TF as the caller has them.
Registers Machine::guest_far_call(platform::FarAddress target, const Registers& in) {
  Registers entry = in;
  entry.cs = target.segment;
  entry.eip = target.offset;
  return tasks_->call(entry, in.flags(), false);
}

bool Machine::in_task() const { return tasks_->in_task(); }
Registers& Machine::task_registers() { return tasks_->current_trap_registers(); }
void Machine::cancel_tasks_of(std::uint16_t owner) { tasks_->cancel_of(owner); }

void Machine::set_owner_query(std::function<std::uint16_t()> query) { owner_query_ = std::move(query); }

void Machine::code_changed(std::uint32_t linear_begin, std::uint32_t bytes) {
  cpu_->drop_translations(linear_begin, bytes);
  // No null check is needed: set_recording lets recording_ be true only with a record present.
  if (recording_) record_->note_load(linear_begin, bytes);
}

void Machine::set_execution_record(ExecutionRecord* record) {
  // Recording stops first, so the CPU does not keep the old record as its observer. The caller has
  // to switch recording on again for the new one.
  set_recording(false);
  record_ = record;
}

void Machine::set_recording(bool on) {
  recording_ = on && record_ != nullptr;
  cpu_->set_block_observer(recording_ ? record_ : nullptr);
}

Registers Machine::registers() const { return cpu_->registers(); }
void Machine::set_registers(const Registers& regs) { cpu_->set_registers(regs); }
void Machine::enter_interrupt(std::uint8_t n) { cpu_->enter_interrupt(n); }
platform::FarAddress Machine::idle_loop() const { return idle_loop_; }
bool Machine::idle() const { return idle_; }
void Machine::set_slice_observer(std::function<void()> observer) { slice_observer_ = std::move(observer); }

void Machine::request_stop() {
  // The flag is set before the CPU is stopped, so run_slice finds it when the slice ends. It is
  // never cleared: a stopped machine stays stopped.
  stop_requested_ = true;
  if (cpu_) cpu_->stop();
}

void Machine::on_interrupt(std::uint8_t n) {
  if (n == trap_interrupt) {
    on_trap();
    return;
  }
  cpu_->enter_interrupt(n);
}

void Machine::on_trap() {
  // Host services cost no guest instructions, so a slice of a program that lives in them (a
  // batch file's lines) can take seconds of wall time. An interactive slice that has run that
  // long ends soon, so that keys (Ctrl+C) and the screen keep up with the user.
  constexpr auto interactive_slice_budget = std::chrono::milliseconds(20);
  // Deterministic runs skip this, since cutting slices by wall time would make two runs differ.
  if (!options_.deterministic && std::chrono::steady_clock::now() - slice_wall_start_ > interactive_slice_budget)
    cpu_->end_slice_when_interruptible();
  Registers regs = cpu_->registers();
  const Registers at_trap = regs;
  // IP is already past the two bytes of `int FEh`. For the stub at F000:0084 the id is read at
  // 0086; going on means 0087, the iret, and waiting means 0084 again.
  const std::uint8_t id = memory_.read8(regs.cs, regs.ip());
  if (static_cast<TrapId>(id) == TrapId::guest_return) {
    tasks_->guest_returned(regs);
    return;
  }
  Trap& trap = traps_[id];
  if (trap.task_handler) {
    // Without a query the task belongs to owner 0.
    const std::uint16_t owner = owner_query_ ? owner_query_() : 0;
    tasks_->start_from_trap(trap.task_handler, regs, owner);
    return;
  }
  TrapResult result = TrapResult::done;
  // A trap without a handler counts as done and simply returns to the guest.
  if (trap.handler) result = trap.handler(regs);
  if (result == TrapResult::wait) {
    // Back onto `int FEh` with interrupts on: the trap runs again after the next interrupt.
    regs.set_ip(static_cast<std::uint16_t>(regs.ip() - 2));
    // Entering the stub's interrupt cleared IF. If it stayed clear, deliver_hardware_interrupts
    // would return before resetting idle_ and the wait would not end.
    regs.eflags |= flag::interrupt;
    cpu_->update_registers(at_trap, regs);
    idle_ = true;
    cpu_->halt_until_interrupt();
    return;
  }
  regs.set_ip(static_cast<std::uint16_t>(regs.ip() + 1));
  cpu_->update_registers(at_trap, regs);
}

void Machine::deliver_hardware_interrupts() {
  // Requests are raised even while the guest has interrupts off; the controller keeps them until a
  // later slice finds IF set. At most one is delivered per slice, the timer before the keyboard.
  if (keyboard_->latch_next()) pic_->raise(irq_keyboard);
  if (clock_->take_timer_tick()) pic_->raise(irq_timer);
  if ((cpu_->eflags() & flag::interrupt) == 0) return;
  const auto irq = pic_->pending();
  if (!irq) return;
  // Slices never end inside the interrupt shadow of STI, MOV SS or POP SS (see Cpu::run).
  pic_->acknowledge(*irq);
  idle_ = false;
  // The vector is the base plus the line: the keyboard's IRQ1 enters int 09h.
  cpu_->enter_interrupt(static_cast<std::uint8_t>(pic_vector_base + *irq));
}

MachineState Machine::run_slice() {
  // Stopped and cpu_fault are final: further calls return the state without running anything.
  if (state_ != MachineState::running) return state_;
  if (stop_requested_) {
    state_ = MachineState::stopped;
    return state_;
  }
  deliver_hardware_interrupts();
  if (idle_) {
    // Nothing runs until an interrupt: let machine time pass to the next timer tick.
    if (options_.deterministic) {
      constexpr std::uint64_t idle_step_ns = 1'000'000;  // keys arrive within a millisecond
      // Whichever comes first: with the tick 0.4 ms away the clock moves 0.4 ms, with it 30 ms
      // away only 1 ms.
      clock_->advance_to(std::min(clock_->next_tick_ns(), clock_->now_ns() + idle_step_ns));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  } else {
    if (!options_.deterministic) slice_wall_start_ = std::chrono::steady_clock::now();
    const SliceEnd end = cpu_->run(options_.slice_instructions);
    // A fault returns at once, so neither the clock nor the observer gets its turn for this slice.
    if (end == SliceEnd::fault) {
      last_error_ = cpu_->error();
      state_ = MachineState::cpu_fault;
      return state_;
    }
    if (end == SliceEnd::halted) idle_ = true;
    // Charges the full slice length even if the slice ended early.
    if (options_.deterministic) clock_->advance_ns(options_.slice_instructions * Clock::instruction_ns);
  }
  if (!options_.deterministic) {
    const auto wall = std::chrono::steady_clock::now() - wall_start_;
    // Sets the time since construction rather than adding a step, so sleeps and uneven slices do
    // not add up to drift.
    clock_->advance_to(static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count()));
  }
  if (slice_observer_) slice_observer_();
  // Checked again so that a stop requested during the slice or by the observer shows in this
  // call's result.
  if (stop_requested_) state_ = MachineState::stopped;
  return state_;
}

// Runs at least one slice before asking `until`. When `until` ends the loop, the result is still
// `running` and run may be called again.
MachineState Machine::run(const std::function<bool()>& until) {
  while (run_slice() == MachineState::running) {
    if (until && until()) break;
  }
  return state_;
}

}  // namespace machine
