#pragma once
// Host code that makes guest calls runs on fibers. A guest call pushes a return into the
// `guest_return` trap, sets up the guest registers and yields to the engine; when the guest reaches
// that trap, the innermost waiting task resumes with the registers the guest returned. Tasks nest
// to any depth (host -> guest -> host -> guest ...), as guest interrupts do.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "machine/registers.h"

namespace machine {

class Machine;

class Tasks {
 public:
  explicit Tasks(Machine& machine);
  ~Tasks();

  // A task service trapped: run it on a new task. Returns once it made its first guest call or
  // ended; in the second case the trap registers are already written back.
  void start_from_trap(std::function<void(Registers&)> body, const Registers& trap,
                       std::uint16_t owner);
  void start_top_level(std::function<void()> body, const Registers& base, std::uint16_t owner,
                       bool ends_run);
  // The guest reached `guest_return`: hand its registers to the innermost waiting task.
  void guest_returned(const Registers& result);
  // On a task: push the return, set `entry` up and yield; back with the returned registers.
  // With `push_flags` the return is an iret frame (an interrupt), else a far return address.
  Registers call(const Registers& entry_regs, std::uint16_t pushed_flags, bool push_flags);

  bool in_task() const { return running_ != nullptr; }
  Registers& current_trap_registers();
  void cancel_of(std::uint16_t owner);
  std::size_t count() const { return tasks_.size(); }

 private:
  struct Task;
  void resume(Task& task);
  void finish(Task& task);
  void cancel(Task& task);
  Machine& machine_;
  std::vector<std::unique_ptr<Task>> tasks_;  // outermost first
  Task* running_ = nullptr;
};

}  // namespace machine
