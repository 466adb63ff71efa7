/*
 * Lays out a new program's PSP in the machine's memory and stores its command tail. build clears
 * all 256 bytes first, fills in the fields, then calls blank_fcb for both FCBs and set_tail with
 * empty text. A real tail therefore has to be set after build, which would wipe it.
 */
#include "machine/dos/psp.h"

#include <algorithm>

namespace machine::dos::psp {

namespace {
// Fills 16 bytes, so the FCB at 5Ch ends at 6Bh, right before the one at 6Ch.
void blank_fcb(platform::Memory& memory, std::uint16_t segment, std::uint16_t at) {
  memory.write8(segment, at, 0);  // default drive
  for (std::uint16_t i = 1; i <= 11; ++i) memory.write8(segment, static_cast<std::uint16_t>(at + i), ' ');
  for (std::uint16_t i = 12; i < 16; ++i) memory.write8(segment, static_cast<std::uint16_t>(at + i), 0);
}
}  // namespace

void build(platform::Memory& memory, const Fields& fields, platform::FarAddress terminate, platform::FarAddress ctrl_break,
           platform::FarAddress critical_error) {
  const std::uint16_t s = fields.segment;
  for (std::uint16_t i = 0; i < bytes; ++i) memory.write8(s, i, 0);
  memory.write8(s, int20, 0xCD);
  memory.write8(s, int20 + 1, 0x20);
  memory.write16(s, memory_top, fields.memory_top);
  // Old CP/M-style programs read the word at 6 as the size of their segment; the far call there
  // is kept in the classic form but this DOS serves no CP/M calls through it.
  memory.write8(s, cpm_call, 0x9A);
  // The call's offset doubles as the size at 6, here FEF0h bytes.
  memory.write16(s, cpm_call + 1, 0xFEF0);
  memory.write16(s, cpm_call + 3, 0xF01D);
  write_far(memory, s, terminate_vector, terminate);
  write_far(memory, s, break_vector, ctrl_break);
  write_far(memory, s, error_vector, critical_error);
  memory.write16(s, parent, fields.parent);
  // The zeros left by the clearing loop would not read as closed, which is FFh.
  for (std::uint16_t i = 0; i < handles; ++i) memory.write8(s, static_cast<std::uint16_t>(handle_table + i), closed_handle);
  memory.write16(s, environment, fields.environment);
  memory.write16(s, handle_count, handles);
  write_far(memory, s, handle_pointer, {s, handle_table});
  memory.write16(s, previous, 0xFFFF);
  memory.write16(s, previous + 2, 0xFFFF);
  memory.write8(s, dos_call, 0xCD);
  memory.write8(s, dos_call + 1, 0x21);
  memory.write8(s, dos_call + 2, 0xCB);
  blank_fcb(memory, s, fcb1);
  blank_fcb(memory, s, fcb2);
  set_tail(memory, s, {});
}

void set_tail(platform::Memory& memory, std::uint16_t segment, std::string_view text) {
  // Longer text is cut to 126 bytes, which puts the CR at 80h + 1 + 126 = FFh, the last byte of
  // the PSP.
  const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), tail_capacity));
  memory.write8(segment, tail, static_cast<std::uint8_t>(length));
  for (std::uint16_t i = 0; i < length; ++i)
    memory.write8(segment, static_cast<std::uint16_t>(tail + 1 + i), static_cast<std::uint8_t>(text[i]));
  memory.write8(segment, static_cast<std::uint16_t>(tail + 1 + length), '\r');
}

}  // namespace machine::dos::psp
