// The program loader on any file: exec (set up, not run) and the overlay load either work or give
// a DOS error, never a host fault, and a refused file leaves DOS's memory as it was; a loaded one
// gives back all it took when the child's memory is released. A relocation table may point
// anywhere and patch DOS's own blocks, as on DOS, so the bookkeeping is checked only for files
// whose fix-ups stay in their module.
//
// Input: the program file's bytes. Most inputs start "MZ" (see inputs/exe_loader), so the
// header's fields are what the fuzzer varies.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "machine/dos/dos.h"
#include "machine/dos/file_table.h"
#include "machine/dos/processes.h"
#include "machine/dos/program_image.h"
#include "machine/dos/psp.h"
#include "machine/pc.h"

namespace {

namespace fs = std::filesystem;
namespace dos = machine::dos;

constexpr std::uint16_t root_paragraphs = 0x100;
constexpr std::uint16_t frame_offset = 0x0F00;   // the parent's iret frame, in its own block
constexpr std::uint16_t param_offset = 0x0E00;   // 4B01h's parameter block

// One booted PC for the whole run, with a process that calls exec; guest memory is put back after
// every input, as a relocation table may patch any paragraph of it.
struct Loader {
  fs::path drive_folder;
  std::unique_ptr<machine::Pc> pc;
  std::uint16_t root = 0;
  std::vector<std::uint8_t> clean_memory;
  platform::FarAddress clean_dta{};

  Loader() {
    std::string pattern = (fs::temp_directory_path() / "msn-fuzz-exe-XXXXXX").string();
    fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    drive_folder = pattern;
    pc = machine::boot_pc({.drive_folder = drive_folder, .start_shell = false});
    const auto made = pc->dos().processes().create_root(root_paragraphs, 0x10, {"PATH=C:\\"}, "FUZZ");
    fuzz::require(made.has_value(), "the calling process can be made");
    root = *made;
    platform::Memory& m = pc->machine().memory();
    m.write16(root, frame_offset, 0x0100);      // IP of the INT 21h's return
    m.write16(root, frame_offset + 2, root);    // its CS
    m.write16(root, frame_offset + 4, 0x0202);  // its flags
    clean_memory.assign(m.data(), m.data() + platform::memory_bytes);
    clean_dta = pc->dos().dta();
  }
  ~Loader() {
    pc.reset();
    std::error_code ec;
    fs::remove_all(drive_folder, ec);
  }

  void restore() {
    dos::Dos& d = pc->dos();
    platform::Memory& m = pc->machine().memory();
    std::memcpy(m.data(), clean_memory.data(), clean_memory.size());
    d.set_current_psp(root);
    d.set_dta(clean_dta);
  }
};

Loader& loader() {
  static Loader made;
  return made;
}

bool fixups_inside(std::span<const std::uint8_t> file) {
  const auto parsed = dos::parse_program(file);
  const auto* image = std::get_if<dos::ProgramImage>(&parsed);
  if (image == nullptr) return true;
  const std::uint32_t module_bytes = image->module_paragraphs() * 16;
  for (const dos::Relocation& r : image->relocations)
    if (std::uint32_t{r.segment} * 16 + r.offset + 2 > module_bytes) return false;
  return true;
}

bool arena_sound(dos::Dos& d) { return d.arena().walk([](const dos::Mcb&) {}) == dos::DosError::none; }

void try_exec(Loader& l, std::span<const std::uint8_t> file) {
  dos::Dos& d = l.pc->dos();
  platform::Memory& m = l.pc->machine().memory();
  const std::uint16_t free_before = d.arena().largest_free();
  machine::Registers regs;
  regs.ss = l.root;
  regs.set_sp(frame_offset);
  const dos::ExecRequest request{.full_name = "C:\\FUZZ.EXE", .file = file};
  const dos::Result result = d.processes().exec(regs, request, dos::ExecMode::load_only, {l.root, param_offset});
  if (result.outcome == dos::Outcome::failed)
    fuzz::require(result.error != dos::DosError::none, "a failed exec names its error");
  else
    fuzz::require(result.outcome == dos::Outcome::done, "exec to load only returns to its caller");
  if (!fixups_inside(file)) return;
  fuzz::require(arena_sound(d), "the arena holds together after exec");
  if (result.outcome == dos::Outcome::failed) {
    fuzz::require(d.current_psp() == l.root, "a failed exec starts no process");
    fuzz::require(d.arena().largest_free() == free_before, "a failed exec keeps no memory");
    return;
  }
  const std::uint16_t child = d.current_psp();
  fuzz::require(child != l.root, "the loaded program is the current process");
  fuzz::require(m.read16(child, dos::psp::parent) == l.root, "its parent is the caller");
  d.files().close_all_of(m, child);
  d.arena().release_all_of(child);
  fuzz::require(arena_sound(d), "the arena holds together after the child's memory goes");
  fuzz::require(d.arena().largest_free() == free_before, "the child's memory all comes back");
}

void try_overlay(Loader& l, std::span<const std::uint8_t> file) {
  dos::Dos& d = l.pc->dos();
  const std::uint16_t room = d.arena().largest_free();
  const dos::Allocation block = d.arena().allocate(room, l.root);
  fuzz::require(block.error == dos::DosError::none, "the largest block can be had");
  const dos::Result result = d.processes().load_overlay(file, block.segment, block.segment);
  fuzz::require(result.outcome == dos::Outcome::done ||
                    (result.outcome == dos::Outcome::failed && result.error != dos::DosError::none),
                "an overlay loads or gives a DOS error");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Loader& l = loader();
  const std::span<const std::uint8_t> file(data, size);
  try_exec(l, file);
  l.restore();
  try_overlay(l, file);
  l.restore();
  return 0;
}
