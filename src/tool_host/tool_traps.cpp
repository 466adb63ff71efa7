#include "tool_host/tool_traps.h"

#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "resident/image_layout.h"
#include "resident/installer_form.h"
#include "resident/popup_menu.h"
#include "resident/tool_state.h"
#include "tool_host/guest_services.h"
#include "tool_host/interrupted_program.h"

namespace tool_host {

namespace {

constexpr std::uint16_t standard_output = 1;
constexpr std::string_view already_resident_text =
    "MEMSNAT is resident already: Ctrl+Right Shift pops it up. No second copy loaded.\r\n";
// The program ends without staying, as after an error.
constexpr std::uint8_t already_resident_status = 1;

// One loaded copy: its services (through its own transfer area) and its state.
struct LoadedCopy {
  LoadedCopy(machine::Machine& machine, std::uint16_t segment)
      : services(machine, segment), state(services, segment) {}
  GuestServices services;
  resident::ToolState state;
  bool resident = false;  // stayed resident, and not uninstalled since
  // While its pop-up is open: the registers of the program it interrupted.
  std::optional<machine::Registers> interrupted;
};

// The copies on one machine, by the code segment of their image (the PSP, for a .COM program).
// A copy that is neither resident nor open has ended or was uninstalled: a new start forgets it.
// (An uninstall leaves the environment block allocated, so the next copy lands a little higher
// and would otherwise never replace it: a long session would keep every copy's state.)
struct LoadedCopies {
  explicit LoadedCopies(machine::Machine& m) : machine(m) {}
  LoadedCopy& start(std::uint16_t segment) {
    std::erase_if(copies, [](const auto& entry) { return !entry.second->resident && !entry.second->interrupted; });
    auto& slot = copies[segment];
    slot = std::make_unique<LoadedCopy>(machine, segment);
    return *slot;
  }
  LoadedCopy* find(std::uint16_t segment) {
    const auto found = copies.find(segment);
    return found == copies.end() ? nullptr : found->second.get();
  }
  bool any_resident() const {
    for (const auto& [segment, copy] : copies)
      if (copy->resident) return true;
    return false;
  }
  // The copy whose pop-up runs now: one at a time, since every pop-up keeps the user's screen
  // in the same swap file.
  LoadedCopy* open() {
    for (auto& [segment, copy] : copies)
      if (copy->interrupted) return copy.get();
    return nullptr;
  }
  machine::Machine& machine;
  std::map<std::uint16_t, std::unique_ptr<LoadedCopy>> copies;
};

}  // namespace

machine::InterruptedProgramQuery serve_tool_traps(machine::Machine& machine) {
  auto copies = std::make_shared<LoadedCopies>(machine);
  machine.set_task_trap_handler(machine::TrapId::tool_start, [copies](machine::Registers& regs) {
    // A second copy would answer no hotkey (the first one takes the key) and could never be
    // uninstalled, nor then the first: it is refused.
    const bool already = copies->any_resident();
    LoadedCopy& copy = copies->start(regs.cs);
    if (already) {
      copy.services.dos_write_bytes(standard_output, already_resident_text);
      regs.set_al(already_resident_status);
      regs.set_ah(0);
      return;
    }
    const resident::InstallerOutcome outcome = resident::installer_form(copy.state);
    copy.resident = outcome.stay_resident;
    regs.set_al(outcome.exit_status);
    regs.set_ah(outcome.stay_resident ? resident::image::stay_resident_flag : 0);
  });
  machine.set_task_trap_handler(machine::TrapId::tool_popup, [copies, &machine](machine::Registers& regs) {
    // A trap from code that is no copy we started (a stray `int FEh; db 41h`) opens nothing.
    LoadedCopy* copy = copies->find(regs.cs);
    if (copy == nullptr || !copy->state.image.is_memsnat()) {
      regs.set_ax(resident::image::popup_done);
      return;
    }
    if (copies->open() != nullptr) {
      regs.set_ax(resident::image::popup_refused);
      return;
    }
    // Also when the pop-up's task is unwound (its process ended meanwhile).
    struct OpenWhileRunning {
      LoadedCopy& copy;
      ~OpenWhileRunning() {
        copy.interrupted.reset();
        copy.state.interrupted_at.reset();
      }
    } open_while_running{*copy};
    copy->interrupted = interrupted_program(machine.memory(), regs);
    copy->state.interrupted_at = platform::FarAddress{copy->interrupted->cs, copy->interrupted->ip()};
    resident::popup_menu(copy->state);
    if (copy->state.image.release_on_return()) copy->resident = false;
    regs.set_ax(resident::image::popup_done);
  });
  return [copies]() -> std::optional<machine::Registers> {
    const LoadedCopy* copy = copies->open();
    return copy ? copy->interrupted : std::nullopt;
  };
}

}  // namespace tool_host
