#include "machine/dos/dos.h"

#include <algorithm>

#include "machine/dos/console_io.h"
#include "machine/dos/dos_layout.h"
#include "machine/dos/drive.h"
#include "machine/dos/file_table.h"
#include "machine/dos/processes.h"
#include "machine/dos/psp.h"
#include "machine/guest_images.h"

namespace machine::dos {

namespace {

constexpr std::uint16_t caller_flags_offset = 4;  // above the IP and CS the INT pushed

FunctionTable build_table() {
  FunctionTable table{};
  add_process_functions(table);
  add_memory_functions(table);
  add_console_functions(table);
  add_system_functions(table);
  add_file_functions(table);
  add_directory_functions(table);
  add_fcb_functions(table);
  return table;
}

// What 59h says about an error: its class, the suggested action and where it happened.
ExtendedError describe(DosError code) {
  ExtendedError e{code};
  switch (code) {
    case DosError::file_not_found:
    case DosError::path_not_found:
    case DosError::no_more_files:
      e.error_class = 8;  // not found
      e.action = 3;       // ask the user again
      e.locus = 2;        // block device
      break;
    case DosError::not_enough_memory:
    case DosError::arena_trashed:
    case DosError::invalid_block:
      e.error_class = 1;  // out of resource
      e.action = 4;       // abort
      e.locus = 5;        // memory
      break;
    case DosError::access_denied:
    case DosError::file_exists:
      e.error_class = 3;  // authorization
      e.action = 3;
      e.locus = 2;
      break;
    default:
      e.error_class = 7;  // application error
      e.action = 4;
      e.locus = 1;        // unknown
      break;
  }
  return e;
}

}  // namespace

Dos::Dos(Machine& machine, DosOptions options)
    : machine_(machine),
      options_(std::move(options)),
      arena_(machine.memory(), layout::first_mcb_segment, layout::memory_end_segment),
      drive_(std::make_unique<Drive>(options_.drive_folder)),
      files_(std::make_unique<FileTable>()),
      processes_(std::make_unique<Processes>(*this)),
      console_(std::make_unique<ConsoleDevice>(*this)),
      functions_(build_table()) {
  for (const auto& image : guest_images()) builtin_programs_.emplace(std::string(image.name), image.bytes);
  platform::Memory& m = memory();
  for (std::uint16_t i = 0; i < 16 * (layout::first_mcb_segment - layout::data_segment); ++i)
    m.write8(layout::data_segment, i, 0);
  arena_.reset();
  install_services();
  machine_.set_owner_query([this] { return current_psp_; });
  machine_.notices().set_path_resolver([this](std::string_view name) -> std::optional<std::filesystem::path> {
    const auto located = drive().locate(name);
    if (!located.ok()) return std::nullopt;
    return located->path;
  });
}

Dos::~Dos() = default;

platform::FarAddress Dos::indos_flag_address() const { return {layout::data_segment, layout::indos_flag_offset}; }

std::uint8_t Dos::indos_flag() const { return machine_.memory().read8(indos_flag_address()); }

void Dos::set_caller_flag(platform::Memory& memory, const Registers& regs, std::uint16_t mask, bool on) {
  const auto at = static_cast<std::uint16_t>(regs.sp() + caller_flags_offset);
  const std::uint16_t flags = memory.read16(regs.ss, at);
  memory.write16(regs.ss, at, static_cast<std::uint16_t>(on ? (flags | mask) : (flags & ~mask)));
}

std::optional<std::span<const std::uint8_t>> Dos::builtin_program(std::string_view name) const {
  const auto it = builtin_programs_.find(upper(name));
  if (it == builtin_programs_.end()) return std::nullopt;
  return it->second;
}

// The InDOS flag counts the calls in progress: the one running now and those waiting for a key.
// Programs only test it for zero, and a resident program that pops up reads it from an interrupt
// that may come during such a wait.
void Dos::enter_call() {
  ++calls_running_;
  memory().write8(indos_flag_address().linear(), static_cast<std::uint8_t>(std::min(calls_running_, 0xFF)));
}

void Dos::leave_call() {
  if (calls_running_ > 0) --calls_running_;
  memory().write8(indos_flag_address().linear(), static_cast<std::uint8_t>(std::min(calls_running_, 0xFF)));
}

bool Dos::resume_waiting(const Registers& regs) {
  const std::uint32_t frame = platform::FarAddress{regs.ss, regs.sp()}.linear();
  const auto it = std::find(waiting_calls_.begin(), waiting_calls_.end(), frame);
  if (it == waiting_calls_.end()) return false;
  waiting_calls_.erase(it);
  return true;
}

// A call that waits for a key comes back to the entry code with CF set in the live flags (the
// caller's own flags wait in the frame): the entry code then gives resident programs their
// int 28h, idles until an interrupt, and makes the call again.
TrapResult Dos::call(Registers& regs) {
  const bool waits = run_function(regs, functions_[regs.ah()]) == TrapResult::wait;
  regs.set_carry(waits);
  return TrapResult::done;
}

TrapResult Dos::run_function(Registers& regs, Function function) {
  resuming_ = resume_waiting(regs);
  if (!resuming_) {
    enter_call();
    // As DOS does on every call: the caller's stack, where a child's end returns to when no
    // exec of ours started it (a debugger that built the child's PSP itself).
    if (current_psp_ != 0) psp::write_far(memory(), current_psp_, psp::saved_stack, {regs.ss, regs.sp()});
  }
  const Result result = function != nullptr ? function(*this, regs) : Result::fail(DosError::invalid_function);
  switch (result.outcome) {
    case Outcome::wait:
      waiting_calls_.push_back(platform::FarAddress{regs.ss, regs.sp()}.linear());
      return TrapResult::wait;
    case Outcome::done:
      set_caller_flag(memory(), regs, flag::carry, false);
      break;
    case Outcome::failed:
      extended_error_ = describe(result.error);
      regs.set_ax(static_cast<std::uint16_t>(result.error));
      set_caller_flag(memory(), regs, flag::carry, true);
      break;
    case Outcome::break_key:
      leave_call();
      run_break_handler(regs);
      return TrapResult::done;
    case Outcome::no_return:
    case Outcome::flags_kept:
      break;
  }
  leave_call();
  return TrapResult::done;
}

// As DOS does on Ctrl+C: int 23h with the caller's registers and its stack at the iret frame of
// the call, as if the call had not begun.
void Dos::run_break_handler(Registers& regs) {
  breaking_calls_.push_back(platform::FarAddress{regs.ss, regs.sp()}.linear());
  Registers target = regs;
  target.cs = break_entry_.segment;
  target.eip = break_entry_.offset;
  target.eflags = memory().read16(regs.ss, static_cast<std::uint16_t>(regs.sp() + caller_flags_offset));
  continue_at(memory(), regs, target);
}

// IRET from the handler starts the call again from its beginning; RETF (the flags left on the
// stack) does too with carry clear, and with carry set ends the program. A handler that jumped
// elsewhere never comes here: its entry goes once a later break of an outer frame returns.
void Dos::after_break_handler(Registers& regs) {
  const std::uint32_t here = platform::FarAddress{regs.ss, regs.sp()}.linear();
  bool far_return = false;
  const auto it = std::find_if(breaking_calls_.rbegin(), breaking_calls_.rend(), [&](std::uint32_t frame) {
    far_return = frame == here + 2;
    return frame == here || far_return;
  });
  if (it != breaking_calls_.rend()) breaking_calls_.erase(std::next(it).base(), breaking_calls_.end());
  if (far_return) {
    regs.set_sp(static_cast<std::uint16_t>(regs.sp() + 2));
    if (regs.carry()) {
      run_function(regs, [](Dos& dos, Registers& r) { return dos.processes().terminate(r, 0, Termination::ctrl_break, 0); });
      return;
    }
  }
  Registers target = regs;
  target.cs = dos_entry_.segment;
  target.eip = dos_entry_.offset;
  target.eflags = regs.flags() & ~(flag::interrupt | flag::trap);
  continue_at(memory(), regs, target);
}

void Dos::install_services() {
  machine_.set_trap_handler(TrapId::dos, [this](Registers& regs) { return call(regs); });
  // int 21h: the call, and while it waits for a key, the idle call that DOS makes in its
  // console waits, where resident programs may use the file functions.
  static constexpr std::uint8_t dos_entry[] = {
      0xCD, trap_interrupt, static_cast<std::uint8_t>(TrapId::dos),  // the function
      0x72, 0x01,  // jc: it waits for a key
      0xCF,        // iret
      0xCD, 0x28,  // int 28h
      0xFB,        // sti
      0xF4,        // hlt: until an interrupt, a key's or the timer's
      0xFA,        // cli
      0xEB, 0xF3,  // jmp back to the call
  };
  dos_entry_ = machine_.rom_place(dos_entry);
  machine_.set_vector(0x21, dos_entry_);
  static constexpr std::uint8_t break_entry[] = {
      0xCD, 0x23,  // int 23h
      0xCD, trap_interrupt, static_cast<std::uint8_t>(TrapId::dos_break_return),
      0xCF,        // iret: into the call again, or wherever its end leads
  };
  break_entry_ = machine_.rom_place(break_entry);
  machine_.set_trap_handler(TrapId::dos_break_return, [this](Registers& regs) {
    after_break_handler(regs);
    return TrapResult::done;
  });
  machine_.set_trap_handler(TrapId::dos_terminate, [this](Registers& regs) {
    return run_function(regs, [](Dos& dos, Registers& r) { return dos.processes().terminate(r, 0, Termination::normal, 0); });
  });
  machine_.set_vector(0x20, machine_.trap_stub(TrapId::dos_terminate));
  machine_.set_trap_handler(TrapId::dos_stay_resident, [this](Registers& regs) {
    return run_function(regs, [](Dos& dos, Registers& r) {
      // int 27h keeps DX bytes counted from the PSP.
      const auto paragraphs = static_cast<std::uint16_t>((std::uint32_t{r.dx()} + 15) / 16);
      return dos.processes().terminate(r, 0, Termination::resident, paragraphs);
    });
  });
  machine_.set_vector(0x27, machine_.trap_stub(TrapId::dos_stay_resident));
  // int 28h: DOS calls it while it waits for a key; resident programs hook it. Nothing to do.
  machine_.set_trap_handler(TrapId::dos_idle, [](Registers&) { return TrapResult::done; });
  machine_.set_vector(0x28, machine_.trap_stub(TrapId::dos_idle));
  processes_->install_default_handlers();
  static constexpr std::uint8_t retf[] = {0xCB};
  case_map_ = machine_.rom_place(retf);
  // int 29h, the console's fast output: through the BIOS's teletype, as the console driver does.
  static constexpr std::uint8_t fast_output[] = {
      0x50,        // push ax
      0x53,        // push bx
      0xB4, 0x0E,  // mov ah, 0Eh
      0x31, 0xDB,  // xor bx, bx
      0xCD, 0x10,  // int 10h
      0x5B,        // pop bx
      0x58,        // pop ax
      0xCF,        // iret
  };
  machine_.set_vector(0x29, machine_.rom_place(fast_output));
}

}  // namespace machine::dos
