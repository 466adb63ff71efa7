// int 21h functions that start and end processes, and the current-PSP calls.
#include "machine/dos/dos.h"
#include "machine/dos/guest_text.h"
#include "machine/dos/processes.h"
#include "machine/dos/program_file.h"
#include "machine/dos/psp.h"

namespace machine::dos {

namespace {

enum ExecSubfunction : std::uint8_t { exec_run = 0x00, exec_load = 0x01, exec_overlay = 0x03 };

// The exit code is fixed at 0. For a process that is its own parent, terminate changes nothing and
// returns ok, so the call comes back to its caller.
Result terminate_program(Dos& dos, Registers& regs) {  // 00h
  return dos.processes().terminate(regs, 0, Termination::normal, 0);
}

Result create_psp(Dos& dos, Registers& regs) {  // 26h
  dos.processes().copy_psp(regs.dx());
  return Result::ok();
}

// AL is the exit code and DX the paragraphs to keep, counted from the PSP. terminate raises a DX
// below 6 to 6 and does not close the process's files.
Result stay_resident(Dos& dos, Registers& regs) {  // 31h
  return dos.processes().terminate(regs, regs.al(), Termination::resident, regs.dx());
}

Result exec(Dos& dos, Registers& regs) {  // 4Bh
  platform::Memory& m = dos.memory();
  const std::uint8_t subfunction = regs.al();
  if (subfunction != exec_run && subfunction != exec_load && subfunction != exec_overlay)
    return Result::fail(DosError::invalid_function);
  auto file = read_program_file(dos, name_at_ds_dx(m, regs));
  if (!file.ok()) return Result::fail(file.error());
  const platform::FarAddress block{regs.es, regs.bx()};
  // Offsets wrap within the segment: a block at offset FFFFh has its word 2 at 0001h.
  auto word = [&](std::uint16_t at) { return m.read16(block.segment, static_cast<std::uint16_t>(block.offset + at)); };
  // An overlay's block has its own layout, word 0 the load segment and word 2 the relocation, so
  // this has to branch off before word 0 is taken for an environment.
  if (subfunction == exec_overlay) return dos.processes().load_overlay(file->bytes, word(0), word(2));
  ExecRequest request;
  request.full_name = file->full_name;
  // A view, not a copy: `file` has to stay alive until exec returns.
  request.file = file->bytes;
  request.environment = word(0);
  request.tail = psp::read_far(m, block.segment, static_cast<std::uint16_t>(block.offset + 2));
  request.fcb1 = psp::read_far(m, block.segment, static_cast<std::uint16_t>(block.offset + 6));
  request.fcb2 = psp::read_far(m, block.segment, static_cast<std::uint16_t>(block.offset + 10));
  return dos.processes().exec(regs, request, subfunction == exec_run ? ExecMode::run : ExecMode::load_only, block);
}

Result exit_program(Dos& dos, Registers& regs) {  // 4Ch
  return dos.processes().terminate(regs, regs.al(), Termination::normal, 0);
}

// AH tells how the child ended and AL its code: a resident end with code 5 reads 0305h.
Result exit_status(Dos& dos, Registers& regs) {  // 4Dh
  // DOS hands the status out once; asking again gives 0.
  regs.set_ax(dos.exit_status());
  dos.set_exit_status(0);
  return Result::ok();
}

// From here on 48h allocates in the name of the segment in BX, and 4Ch ends that process.
Result set_psp(Dos& dos, Registers& regs) {  // 50h
  dos.set_current_psp(regs.bx());
  return Result::ok();
}

Result get_psp(Dos& dos, Registers& regs) {  // 51h and 62h
  regs.set_bx(dos.current_psp());
  return Result::ok();
}

}  // namespace

void add_process_functions(FunctionTable& table) {
  table[0x00] = terminate_program;
  table[0x26] = create_psp;
  table[0x31] = stay_resident;
  table[0x4B] = exec;
  table[0x4C] = exit_program;
  table[0x4D] = exit_status;
  table[0x50] = set_psp;
  table[0x51] = get_psp;
  table[0x62] = get_psp;
}

}  // namespace machine::dos
