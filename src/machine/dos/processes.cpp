#include "machine/dos/processes.h"

#include <algorithm>
#include <array>
#include <variant>

#include "machine/dos/file_table.h"
#include "machine/dos/psp.h"

namespace machine::dos {

namespace {

constexpr std::uint32_t max_environment_bytes = 0x8000;
constexpr std::uint16_t fcb_copy_bytes = 16;
constexpr std::uint16_t com_start_ip = 0x0100;
// A .COM gets one 64 KiB segment at most; with less, its stack starts at the top of its block.
constexpr std::uint16_t com_stack_top = 0xFFFE;
constexpr std::uint16_t min_com_stack_paragraphs = 0x10;
constexpr std::uint32_t start_flags = 0x0202;  // interrupts on, as programs start under DOS
// Where a packed program's block starts at the lowest (the first segment past 64 KiB).
constexpr std::uint16_t packed_load_segment = 0x1000;

// The name DOS writes into the arena header of a program's block: the file name, no extension.
std::string block_name(std::string_view full_name) {
  const std::size_t slash = full_name.find_last_of("\\/:");
  std::string_view base = slash == std::string_view::npos ? full_name : full_name.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  return std::string(base.substr(0, 8));
}

std::uint16_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b, 0xFFFF));
}

}  // namespace

void continue_at(platform::Memory& memory, Registers& trap, const Registers& target) {
  Registers next = target;
  next.cs = trap.cs;
  next.eip = trap.eip;
  const auto sp = static_cast<std::uint16_t>(target.sp() - 6);
  memory.write16(target.ss, sp, target.ip());
  memory.write16(target.ss, static_cast<std::uint16_t>(sp + 2), target.cs);
  memory.write16(target.ss, static_cast<std::uint16_t>(sp + 4), target.flags());
  next.set_sp(sp);
  trap = next;
}

void Processes::install_default_handlers() {
  Machine& machine = dos_.machine();
  // Ctrl+C ends a program that does not take it itself, as at the DOS prompt: RETF with carry
  // set, the flags left on the stack.
  static constexpr std::array<std::uint8_t, 2> end_program{0xF9, 0xCB};  // stc; retf
  static constexpr std::array<std::uint8_t, 3> fail{0xB0, 0x03, 0xCF};  // mov al,3; iret
  machine.set_vector(0x22, machine.idle_loop());
  machine.set_vector(0x23, machine.rom_place(end_program));
  machine.set_vector(0x24, machine.rom_place(fail));
}

std::optional<std::uint16_t> Processes::create_root(std::uint16_t paragraphs, std::uint16_t environment_paragraphs,
                                                    const std::vector<std::string>& strings,
                                                    std::string_view name) {
  platform::Memory& m = dos_.memory();
  Arena& arena = dos_.arena();
  const Allocation env = arena.allocate(environment_paragraphs, Arena::owner_dos);
  if (env.error != DosError::none) return std::nullopt;
  const Allocation block = arena.allocate(paragraphs, Arena::owner_dos);
  if (block.error != DosError::none) {
    arena.release(env.segment);
    return std::nullopt;
  }
  const std::uint16_t self = block.segment;
  std::uint32_t at = 0;
  const std::uint32_t room = std::uint32_t{environment_paragraphs} * 16;
  for (const std::string& s : strings) {
    if (at + s.size() + 2 > room) break;
    for (const char c : s) m.write8(env.segment, static_cast<std::uint16_t>(at++), static_cast<std::uint8_t>(c));
    m.write8(env.segment, static_cast<std::uint16_t>(at++), 0);
  }
  while (at < room) m.write8(env.segment, static_cast<std::uint16_t>(at++), 0);
  // Both blocks belong to the new process, which is its own parent.
  arena.set_owner(env.segment, self);
  arena.set_owner(self, self);
  arena.set_name(self, name);
  const Machine& machine = dos_.machine();
  psp::build(m, {self, self, static_cast<std::uint16_t>(self + paragraphs), env.segment}, machine.vector(0x22),
             machine.vector(0x23), machine.vector(0x24));
  dos_.files().open_standard_handles(m, self);
  dos_.set_current_psp(self);
  dos_.set_dta({self, psp::tail});
  return self;
}

std::optional<std::uint16_t> Processes::build_environment(std::uint16_t source, std::string_view full_name,
                                                          DosError& error) {
  platform::Memory& m = dos_.memory();
  std::vector<std::uint8_t> block;
  if (source != 0) {
    // The strings end with an empty one; a block that never ends is not an environment.
    std::uint32_t at = 0;
    for (;;) {
      if (at + 1 >= max_environment_bytes) {
        error = DosError::bad_environment;
        return std::nullopt;
      }
      const std::uint8_t c = m.read8(source, static_cast<std::uint16_t>(at));
      if (c == 0 && (at == 0 || m.read8(source, static_cast<std::uint16_t>(at - 1)) == 0)) break;
      block.push_back(c);
      ++at;
    }
  }
  block.push_back(0);  // the empty string that ends them
  // DOS 3 and later append a count of one and the program's full name.
  block.push_back(1);
  block.push_back(0);
  for (const char c : full_name) block.push_back(static_cast<std::uint8_t>(c));
  block.push_back(0);
  const auto paragraphs = static_cast<std::uint16_t>((block.size() + 15) / 16);
  const Allocation env = dos_.arena().allocate(paragraphs, dos_.current_psp());
  if (env.error != DosError::none) {
    error = env.error;
    return std::nullopt;
  }
  for (std::size_t i = 0; i < block.size(); ++i) m.write8(env.segment, static_cast<std::uint16_t>(i), block[i]);
  return env.segment;
}

void Processes::load_module(const ProgramImage& image, std::uint16_t load_segment, std::uint16_t offset,
                            std::uint16_t relocation) {
  platform::Memory& m = dos_.memory();
  const std::uint32_t base = std::uint32_t{load_segment} * 16 + offset;
  std::copy(image.module.begin(), image.module.end(), m.data() + base);
  for (const Relocation& r : image.relocations) {
    const std::uint32_t at = base + std::uint32_t{r.segment} * 16 + r.offset;
    if (at + 1 >= platform::memory_bytes) continue;  // outside memory: nothing there to fix
    m.write16(at, static_cast<std::uint16_t>(m.read16(at) + relocation));
  }
  dos_.machine().code_changed(base, static_cast<std::uint32_t>(image.module.size()));
}

std::optional<std::uint16_t> Processes::place_above_first_64k(std::uint16_t paragraphs, std::uint16_t need) {
  Arena& arena = dos_.arena();
  const auto at = arena.first_fit(paragraphs);
  if (!at || at->block() >= packed_load_segment) return std::nullopt;
  // The spacer's header is the candidate's; the program's header follows the spacer.
  const auto spacer_paragraphs = static_cast<std::uint16_t>(packed_load_segment - at->block() - 1);
  if (at->size_paragraphs < spacer_paragraphs + 1u + need) return std::nullopt;  // no room above: load low
  const Allocation spacer = arena.allocate(spacer_paragraphs, Arena::owner_dos);
  if (spacer.error != DosError::none) return std::nullopt;
  if (arena.largest_free() < need) {
    arena.release(spacer.segment);
    return std::nullopt;
  }
  return spacer.segment;
}

// The memory a program asks for: a .COM takes the largest block; an .EXE its module plus between
// minalloc and maxalloc paragraphs, as much as there is. The block belongs to DOS until the PSP
// is in it.
std::optional<Processes::Reservation> Processes::reserve(const ProgramImage& image, DosError& error) {
  Arena& arena = dos_.arena();
  const std::uint32_t module_paragraphs = image.module_paragraphs();
  std::uint32_t need = psp::paragraphs + module_paragraphs;
  std::uint32_t want = 0xFFFF;
  if (image.exe) {
    need += image.min_extra_paragraphs;
    want = saturating_add(psp::paragraphs + module_paragraphs, image.max_extra_paragraphs);
  } else {
    need += min_com_stack_paragraphs;
  }
  if (need > 0xFFFF || arena.largest_free() < need) {
    error = DosError::not_enough_memory;
    return std::nullopt;
  }
  auto size = static_cast<std::uint16_t>(std::min<std::uint32_t>(arena.largest_free(), std::max(want, need)));
  const auto spacer = image.packed ? place_above_first_64k(size, static_cast<std::uint16_t>(need)) : std::nullopt;
  if (spacer) size = static_cast<std::uint16_t>(std::min<std::uint32_t>(arena.largest_free(), std::max(want, need)));
  const Allocation block = arena.allocate(size, Arena::owner_dos);
  if (block.error != DosError::none) {
    if (spacer) arena.release(*spacer);
    error = block.error;
    return std::nullopt;
  }
  return Reservation{block.segment, size, spacer};
}

void Processes::fill_psp(std::uint16_t child, std::uint16_t size, std::uint16_t environment,
                         const ExecRequest& request, platform::FarAddress back) {
  platform::Memory& m = dos_.memory();
  Machine& machine = dos_.machine();
  const std::uint16_t parent = dos_.current_psp();
  psp::build(m, {child, parent, static_cast<std::uint16_t>(child + size), environment}, back, machine.vector(0x23),
             machine.vector(0x24));
  if (parent != 0) dos_.files().inherit_handles(m, parent, child);
  if (request.tail.segment != 0 || request.tail.offset != 0) {
    const std::uint8_t length = std::min<std::uint8_t>(m.read8(request.tail), psp::tail_capacity);
    std::string text;
    for (std::uint16_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>(m.read8(request.tail.segment, static_cast<std::uint16_t>(request.tail.offset + 1 + i))));
    psp::set_tail(m, child, text);
  }
  for (const auto& [from, to] : {std::pair{request.fcb1, psp::fcb1}, std::pair{request.fcb2, psp::fcb2}}) {
    if (from.segment == 0 && from.offset == 0) continue;
    for (std::uint16_t i = 0; i < fcb_copy_bytes; ++i)
      m.write8(child, static_cast<std::uint16_t>(to + i), m.read8(from.segment, static_cast<std::uint16_t>(from.offset + i)));
  }
}

Registers Processes::load(const ProgramImage& image, std::uint16_t child, std::uint16_t size) {
  Registers start;
  start.eflags = start_flags;
  start.ds = start.es = child;
  if (image.exe) {
    const auto load_segment = static_cast<std::uint16_t>(child + psp::paragraphs);
    load_module(image, load_segment, 0, load_segment);
    start.ss = static_cast<std::uint16_t>(image.ss + load_segment);
    start.esp = image.sp;
    start.cs = static_cast<std::uint16_t>(image.cs + load_segment);
    start.eip = image.ip;
  } else {
    load_module(image, child, com_start_ip, 0);
    start.ss = start.cs = child;
    start.eip = com_start_ip;
    const std::uint32_t block_bytes = std::uint32_t{size} * 16;
    start.esp = block_bytes >= 0x10000 ? com_stack_top : block_bytes - 2;
    dos_.memory().write16(child, start.sp(), 0);  // a RET from the top goes to PSP:0000, int 20h
  }
  start.ebx = 0;
  start.ecx = 0x00FF;
  start.edx = child;
  return start;
}

Result Processes::exec(Registers& regs, const ExecRequest& request, ExecMode mode, platform::FarAddress param_block) {
  auto parsed = parse_program(request.file);
  if (const auto* e = std::get_if<DosError>(&parsed)) return Result::fail(*e);
  const ProgramImage& image = std::get<ProgramImage>(parsed);
  platform::Memory& m = dos_.memory();
  Arena& arena = dos_.arena();
  const std::uint16_t parent = dos_.current_psp();

  const std::uint16_t source = request.environment != 0 ? request.environment
                                                        : (parent != 0 ? m.read16(parent, psp::environment) : 0);
  DosError error = DosError::none;
  const auto environment = build_environment(source, request.full_name, error);
  if (!environment) return Result::fail(error);
  const auto reserved = reserve(image, error);
  if (!reserved) {
    arena.release(*environment);
    return Result::fail(error);
  }
  const std::uint16_t child = reserved->segment;
  arena.set_owner(*environment, child);
  arena.set_owner(child, child);
  if (reserved->spacer) arena.set_owner(*reserved->spacer, child);
  arena.set_name(child, block_name(request.full_name));

  // The parent's return address: where its INT 21h goes on once the child has ended.
  const platform::FarAddress back{m.read16(regs.ss, static_cast<std::uint16_t>(regs.sp() + 2)), m.read16(regs.ss, regs.sp())};
  dos_.machine().set_vector(0x22, back);
  fill_psp(child, reserved->paragraphs, *environment, request, back);
  Registers start = load(image, child, reserved->paragraphs);

  if (mode == ExecMode::load_only) {
    // The caller starts it: its stack gets the AX the child expects on top, as DOS leaves it,
    // unless a broken header puts the stack outside the program's own memory: the loader writes
    // nothing beyond what it gave the child (an arena header lies there, or another block), nor
    // over the PSP it just built (the parent's segment and the handles live there).
    start.set_sp(static_cast<std::uint16_t>(start.sp() - 2));
    const std::uint32_t word = platform::FarAddress{start.ss, start.sp()}.linear();
    if (word >= (std::uint32_t{child} + psp::paragraphs) * 16 &&
        word + 2 <= (std::uint32_t{child} + reserved->paragraphs) * 16)
      m.write16(start.ss, start.sp(), 0);
    psp::write_far(m, param_block.segment, static_cast<std::uint16_t>(param_block.offset + 0x0E), {start.ss, start.sp()});
    psp::write_far(m, param_block.segment, static_cast<std::uint16_t>(param_block.offset + 0x12), {start.cs, start.ip()});
    dos_.set_current_psp(child);
    dos_.set_dta({child, psp::tail});
    return Result::ok();
  }

  frames_.push_back({child, regs, dos_.dta()});
  dos_.set_current_psp(child);
  dos_.set_dta({child, psp::tail});
  continue_at(m, regs, start);
  return Result::no_return();
}

Result Processes::load_overlay(std::span<const std::uint8_t> file, std::uint16_t segment, std::uint16_t relocation) {
  auto parsed = parse_program(file);
  if (const auto* e = std::get_if<DosError>(&parsed)) return Result::fail(*e);
  const ProgramImage& image = std::get<ProgramImage>(parsed);
  if (std::uint32_t{segment} * 16 + image.module.size() > std::uint32_t{dos_.arena().end_segment()} * 16)
    return Result::fail(DosError::not_enough_memory);
  load_module(image, segment, 0, image.exe ? relocation : 0);
  return Result::ok();
}

Result Processes::terminate(Registers& regs, std::uint8_t code, Termination how, std::uint16_t keep_paragraphs) {
  platform::Memory& m = dos_.memory();
  Machine& machine = dos_.machine();
  const std::uint16_t self = dos_.current_psp();
  const std::uint16_t parent = self != 0 ? m.read16(self, psp::parent) : 0;
  // The first process has nobody to return to: the command prompt ends by itself, not by a call.
  if (self == 0 || parent == self || parent == 0) return Result::ok();

  machine.set_vector(0x22, psp::read_far(m, self, psp::terminate_vector));
  machine.set_vector(0x23, psp::read_far(m, self, psp::break_vector));
  machine.set_vector(0x24, psp::read_far(m, self, psp::error_vector));
  if (how == Termination::resident) {
    const std::uint16_t keep = std::max(keep_paragraphs, min_resident_paragraphs);
    // Asking for more than the block has keeps the block as it is.
    dos_.arena().resize(self, keep);
  } else {
    dos_.files().close_all_of(m, self);
    dos_.arena().release_all_of(self);
  }
  dos_.set_exit_status(static_cast<std::uint16_t>(static_cast<std::uint16_t>(how) << 8 | code));
  dos_.set_current_psp(parent);

  const platform::FarAddress resume = machine.vector(0x22);
  const auto frame = std::find_if(frames_.rbegin(), frames_.rend(), [&](const ExecFrame& f) { return f.child == self; });
  if (frame != frames_.rend()) {
    // Back into the parent's exec call: its own registers, its iret frame now leading to int 22h
    // (where the child may have pointed it), carry clear for success.
    Registers back = frame->parent;
    m.write16(back.ss, back.sp(), resume.offset);
    m.write16(back.ss, static_cast<std::uint16_t>(back.sp() + 2), resume.segment);
    const auto flags_at = static_cast<std::uint16_t>(back.sp() + 4);
    m.write16(back.ss, flags_at, static_cast<std::uint16_t>(m.read16(back.ss, flags_at) & ~flag::carry));
    dos_.set_dta(frame->parent_dta);
    frames_.erase(std::next(frame).base(), frames_.end());
    back.cs = regs.cs;
    back.eip = regs.eip;
    regs = back;
  } else {
    // A child its parent started by hand (26h and a jump): on at int 22h on the stack the parent
    // had at its last DOS call.
    const platform::FarAddress stack = psp::read_far(m, parent, psp::saved_stack);
    Registers target;
    target.ss = stack.segment;
    target.esp = stack.offset;
    target.cs = resume.segment;
    target.eip = resume.offset;
    target.ds = target.es = parent;
    target.eflags = start_flags;
    dos_.set_dta({parent, psp::tail});
    continue_at(m, regs, target);
  }
  // Host code acting for the ended process (a resident tool's own start-up) unwinds now.
  machine.cancel_tasks_of(self);
  return Result::no_return();
}

void Processes::copy_psp(std::uint16_t segment) {
  platform::Memory& m = dos_.memory();
  const std::uint16_t from = dos_.current_psp();
  for (std::uint16_t i = 0; i < psp::bytes; ++i) m.write8(segment, i, m.read8(from, i));
  const Machine& machine = dos_.machine();
  psp::write_far(m, segment, psp::terminate_vector, machine.vector(0x22));
  psp::write_far(m, segment, psp::break_vector, machine.vector(0x23));
  psp::write_far(m, segment, psp::error_vector, machine.vector(0x24));
  psp::write_far(m, segment, psp::handle_pointer, {segment, psp::handle_table});
  // The copy shares the open files: each gets one more user, so the copy's end closes nothing
  // its creator still uses.
  for (std::uint16_t i = 0; i < psp::handles; ++i) m.write8(segment, static_cast<std::uint16_t>(psp::handle_table + i), psp::closed_handle);
  dos_.files().inherit_handles(m, from, segment);
}

}  // namespace machine::dos
