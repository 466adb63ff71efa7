#include "tool_host/interrupted_program.h"

#include "machine/rom_traps.h"
#include "resident/image_layout.h"

namespace tool_host {

namespace {
constexpr std::uint16_t interrupt_frame_bytes = 6;  // IP, CS, FLAGS
}  // namespace

machine::Registers interrupted_program(const platform::Memory& memory, const machine::Registers& trap) {
  namespace frame = resident::image::frame;
  const std::uint16_t base = trap.sp();
  auto word = [&](std::uint16_t offset) {
    return memory.read16(trap.ss, static_cast<std::uint16_t>(base + offset));
  };
  machine::Registers r;
  r.eax = word(frame::ax);
  r.ebx = word(frame::bx);
  r.ecx = word(frame::cx);
  r.edx = word(frame::dx);
  r.esi = word(frame::si);
  r.edi = word(frame::di);
  r.ebp = word(frame::bp);
  r.ds = word(frame::ds);
  r.es = word(frame::es);
  r.ss = trap.ss;
  std::uint16_t call_frame = frame::ip;
  // DOS's own idle call comes from its entry code in the ROM, with the waiting call's frame
  // right above: the program is the one that made that call, and it sees the same registers.
  using resident::image::PopupEntry;
  if (static_cast<PopupEntry>(trap.al()) == PopupEntry::dos_idle && word(frame::cs) == machine::rom_segment)
    call_frame = frame::bytes;
  r.eip = word(call_frame);
  r.cs = word(static_cast<std::uint16_t>(call_frame + 2));
  r.eflags = word(static_cast<std::uint16_t>(call_frame + 4));
  r.esp = static_cast<std::uint16_t>(base + call_frame + interrupt_frame_bytes);
  return r;
}

}  // namespace tool_host
