// The pop-up opens the dialog with the record of the copy that popped up; the dialog itself
// works on the parts of that record it needs.
#include <map>
#include <memory>

#include "memtools/address_dialog.h"
#include "resident/tool_state.h"

namespace memtools {

namespace {

template <class Copy>
concept HoldsDisassemblerAndRipTables = requires(Copy& copy) {
  { copy.disasm } -> std::convertible_to<disasm::DisasmState&>;
  { copy.rip_tables } -> std::convertible_to<ripper::RipTables&>;
};

// A copy's disassembler state and rip tables, for a copy record that does not hold them yet:
// one set per copy, made on its first dialog and kept for the life of the program.
struct CopyExtras {
  explicit CopyExtras(const machine::Memory& inspected) : disasm(inspected) {}
  disasm::DisasmState disasm;
  ripper::RipTables rip_tables;
};

template <class Copy>
ToolContext context_of(Copy& copy) {
  if constexpr (HoldsDisassemblerAndRipTables<Copy>) {
    return {copy.console, copy.services, copy.swap, copy.line_buffer, copy.rip_range, copy.disasm,
            copy.rip_tables};
  } else {
    static std::map<const Copy*, std::unique_ptr<CopyExtras>> extras;
    auto& mine = extras[&copy];
    if (!mine) mine = std::make_unique<CopyExtras>(copy.services.memory());
    return {copy.console, copy.services, copy.swap, copy.line_buffer, copy.rip_range,
            mine->disasm, mine->rip_tables};
  }
}

}  // namespace

void address_dialog(resident::ToolState& copy, ToolMode mode) {
  address_dialog(context_of(copy), mode);
}

}  // namespace memtools
