#include "tool_host/interrupted_program.h"

#include "machine/rom_services.h"

namespace tool_host {

namespace {

// Word offsets in the handlers' frame, from the stack pointer at the trap.
enum FrameWord : std::uint16_t {
  bp = 0, di = 2, si = 4, ds = 6, es = 8, dx = 10, cx = 12, bx = 14, ax = 16,
  ip = 18, cs = 20, flags = 22,
  frame_bytes = 24,
};
constexpr std::uint16_t interrupt_frame_bytes = 6;  // IP, CS, FLAGS

}  // namespace

machine::Registers interrupted_program(const platform::Memory& memory, const machine::Registers& trap) {
  const std::uint16_t base = trap.sp();
  auto word = [&](std::uint16_t offset) {
    return memory.read16(trap.ss, static_cast<std::uint16_t>(base + offset));
  };
  machine::Registers r;
  r.eax = word(ax);
  r.ebx = word(bx);
  r.ecx = word(cx);
  r.edx = word(dx);
  r.esi = word(si);
  r.edi = word(di);
  r.ebp = word(bp);
  r.ds = word(ds);
  r.es = word(es);
  r.ss = trap.ss;
  std::uint16_t call_frame = ip;
  // DOS's own idle call comes from its entry code in the ROM, with the waiting call's frame
  // right above: the program is the one that made that call, and it sees the same registers.
  if (static_cast<PopupEntry>(trap.al()) == PopupEntry::dos_idle && word(cs) == machine::rom_segment)
    call_frame = frame_bytes;
  r.eip = word(call_frame);
  r.cs = word(static_cast<std::uint16_t>(call_frame + 2));
  r.eflags = word(static_cast<std::uint16_t>(call_frame + 4));
  r.esp = static_cast<std::uint16_t>(base + call_frame + interrupt_frame_bytes);
  return r;
}

}  // namespace tool_host
