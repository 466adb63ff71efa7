#include "machine/tasks.h"

#include <boost/context/fiber.hpp>
#include <boost/context/fixedsize_stack.hpp>

#include <cstdio>
#include <exception>
#include <utility>

#include "machine/machine.h"

#if defined(__SANITIZE_ADDRESS__)
#define MSN_FIBER_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MSN_FIBER_ANNOTATIONS 1
#endif
#endif
#ifdef MSN_FIBER_ANNOTATIONS
#include <sanitizer/common_interface_defs.h>
#endif

namespace machine {

namespace ctx = boost::context;

namespace {
// Host code on a task is shallow (screens, the decoder, the ripper's loops), but sanitizer builds
// need room.
constexpr std::size_t task_stack_bytes = 512 * 1024;

// AddressSanitizer must hear of every switch between stacks, or it takes frames on a task's stack
// for overflows of the stack it knows. Each switch is announced with the stack it goes to, and
// confirmed on arrival; elsewhere these do nothing.
struct StackBounds {
  const void* bottom = nullptr;
  std::size_t size = 0;
};
void leaving_for([[maybe_unused]] void** fake_stack, [[maybe_unused]] const StackBounds& to) {
#ifdef MSN_FIBER_ANNOTATIONS
  __sanitizer_start_switch_fiber(fake_stack, to.bottom, to.size);
#endif
}
void arrived([[maybe_unused]] void* fake_stack, [[maybe_unused]] StackBounds* from) {
#ifdef MSN_FIBER_ANNOTATIONS
  __sanitizer_finish_switch_fiber(fake_stack, from != nullptr ? &from->bottom : nullptr,
                                  from != nullptr ? &from->size : nullptr);
#endif
}

// Thrown into a task that is cancelled while it waits for the guest, so that its stack unwinds
// on the task itself. Not a std::exception: nothing in a task's body may take it for a failure.
struct TaskCancelled {};
}  // namespace

struct Tasks::Task {
  ctx::fiber fiber;   // resumes the task
  ctx::fiber caller;  // inside the task: back to whoever resumed it
  std::function<void()> body;
  Registers trap;     // the registers the guest gets back when the task ends
  Registers result;   // what the last guest call returned
  std::uint16_t owner = 0;
  bool from_trap = false;
  bool ends_run = false;
  bool waiting = false;
  bool finished = false;
  bool cancelled = false;
  StackBounds stack;         // the task's own
  StackBounds caller_stack;  // whoever resumed it last
  void* fake_stack = nullptr;
};

namespace {
// A fixed-size stack that tells the task where it lies.
class TaskStack {
 public:
  explicit TaskStack(StackBounds& bounds) : bounds_(bounds) {}
  ctx::stack_context allocate() {
    ctx::stack_context s = inner_.allocate();
    bounds_.bottom = static_cast<const char*>(s.sp) - s.size;
    bounds_.size = s.size;
    return s;
  }
  void deallocate(ctx::stack_context& s) noexcept { inner_.deallocate(s); }

 private:
  ctx::fixedsize_stack inner_{task_stack_bytes};
  StackBounds& bounds_;
};
}  // namespace

Tasks::Tasks(Machine& machine) : machine_(machine) {}

Tasks::~Tasks() {
  while (!tasks_.empty()) {
    if (tasks_.back()->waiting) cancel(*tasks_.back());
    tasks_.pop_back();
  }
}

void Tasks::cancel(Task& t) {
  t.waiting = false;
  t.cancelled = true;
  resume(t);  // unwinds the task's stack and ends it
}

void Tasks::start_from_trap(std::function<void(Registers&)> body, const Registers& trap,
                            std::uint16_t owner) {
  auto task = std::make_unique<Task>();
  Task& t = *task;
  t.trap = trap;
  t.owner = owner;
  t.from_trap = true;
  t.body = [&t, body = std::move(body)] { body(t.trap); };
  tasks_.push_back(std::move(task));
  resume(t);
}

void Tasks::start_top_level(std::function<void()> body, const Registers& base, std::uint16_t owner,
                            bool ends_run) {
  auto task = std::make_unique<Task>();
  Task& t = *task;
  t.trap = base;
  t.owner = owner;
  t.ends_run = ends_run;
  t.body = std::move(body);
  tasks_.push_back(std::move(task));
  machine_.set_registers(base);
  resume(t);
}

void Tasks::resume(Task& t) {
  if (!t.fiber) {
    t.fiber = ctx::fiber(std::allocator_arg, TaskStack(t.stack), [&t](ctx::fiber&& caller) {
      arrived(nullptr, &t.caller_stack);
      t.caller = std::move(caller);
      try {
        t.body();
      } catch (const TaskCancelled&) {
      } catch (const std::exception& e) {
        std::fprintf(stderr, "memsnatcher: host task failed: %s\n", e.what());
      }
      t.finished = true;
      leaving_for(nullptr, t.caller_stack);  // for good: the stack goes with the task
      return std::move(t.caller);
    });
  }
  Task* outer = running_;
  running_ = &t;
  void* fake_stack = nullptr;
  leaving_for(&fake_stack, t.stack);
  t.fiber = std::move(t.fiber).resume();
  arrived(fake_stack, nullptr);
  running_ = outer;
  if (t.finished && !t.cancelled) finish(t);
}

void Tasks::finish(Task& t) {
  Registers back = t.trap;
  if (t.from_trap) back.set_ip(static_cast<std::uint16_t>(back.ip() + 1));  // past the trap's number
  machine_.set_registers(back);
  const bool stop = t.ends_run;
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->get() == &t) {
      tasks_.erase(it);
      break;
    }
  }
  if (stop) machine_.request_stop();
}

void Tasks::guest_returned(const Registers& result) {
  for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
    Task& t = **it;
    if (!t.waiting) continue;
    t.waiting = false;
    t.result = result;
    resume(t);
    return;
  }
  // Nobody waits: a stray trap; let the guest go on behind it.
  Registers r = result;
  r.set_ip(static_cast<std::uint16_t>(r.ip() + 1));
  machine_.set_registers(r);
}

Registers Tasks::call(const Registers& entry, std::uint16_t pushed_flags, bool push_flags) {
  Task& t = *running_;
  const Registers now = machine_.registers();
  Registers r = entry;
  r.ss = now.ss;
  r.esp = now.esp;
  platform::Memory& m = machine_.memory();
  auto push = [&](std::uint16_t value) {
    r.set_sp(static_cast<std::uint16_t>(r.sp() - 2));
    m.write16(r.ss, r.sp(), value);
  };
  const platform::FarAddress back = machine_.trap_stub(TrapId::guest_return);
  if (push_flags) push(pushed_flags);
  push(back.segment);
  push(back.offset);
  machine_.set_registers(r);
  machine_.idle_ = false;  // whatever the CPU waited for, it now runs the call
  t.waiting = true;
  running_ = nullptr;
  leaving_for(&t.fake_stack, t.caller_stack);
  t.caller = std::move(t.caller).resume();
  arrived(t.fake_stack, &t.caller_stack);
  if (t.cancelled) throw TaskCancelled{};
  // The guest returned (guest_returned resumed us); SS:SP are back where they were.
  return t.result;
}

Registers& Tasks::current_trap_registers() { return running_->trap; }

void Tasks::cancel_of(std::uint16_t owner) {
  for (std::size_t i = tasks_.size(); i-- > 0;) {
    Task& t = *tasks_[i];
    if (t.owner != owner || &t == running_ || !t.waiting) continue;
    cancel(t);
    tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace machine
