// int 21h character functions 01h-0Ch: the keyboard and the screen through standard input and
// output, so that a program's redirected handles 0 and 1 carry them too; AUX and PRN.
#include "machine/dos/console_io.h"
#include "machine/dos/dos.h"
#include "machine/dos/standard_io.h"

namespace machine::dos {

namespace {

constexpr std::uint8_t input_request = 0xFF;  // 06h with DL=FFh reads instead of writing
constexpr char string_end = '$';
constexpr std::uint32_t max_string_bytes = 0x10000;

// Ctrl+C typed at the keyboard to 01h or 08h: DOS shows it and runs the program's int 23h, after
// which the read starts again. From a redirected input it is a character like any other.
bool break_typed(Dos& dos, std::uint8_t c) { return c == key_ctrl_c && standard_input_is_console(dos); }

Result show_break(Dos& dos) {
  dos.console().write("^C\r\n");
  return Result::break_key();
}

Result read_echo(Dos& dos, Registers& regs) {  // 01h
  const auto c = read_standard_input(dos);
  if (!c) return Result::wait();
  if (break_typed(dos, *c)) return show_break(dos);
  if (*c != 0) write_standard_output(dos, *c);
  regs.set_al(*c);
  return Result::ok();
}

// DOS looks for Ctrl+C typed at the keyboard before it writes with 02h and 09h too, so that a
// program that writes much can be stopped.
bool break_waiting(Dos& dos) { return standard_input_is_console(dos) && dos.console().take_waiting_break(); }

Result write_char(Dos& dos, Registers& regs) {  // 02h
  if (break_waiting(dos)) return show_break(dos);
  write_standard_output(dos, regs.dl());
  regs.set_al(regs.dl());
  return Result::ok();
}

Result direct_io(Dos& dos, Registers& regs) {  // 06h
  if (regs.dl() != input_request) {
    write_standard_output(dos, regs.dl());
    regs.set_al(regs.dl());
    return Result::ok();
  }
  // No wait: ZF tells whether a character came.
  const auto c = standard_input_ready(dos) ? read_standard_input(dos) : std::nullopt;
  regs.set_al(c.value_or(0));
  Dos::set_caller_flag(dos.memory(), regs, flag::zero, !c.has_value());
  return Result::flags_kept();
}

// AUX and PRN have nothing behind them: input is at its end, output goes nowhere.
Result aux_input(Dos&, Registers& regs) {  // 03h
  regs.set_al(0x1A);
  return Result::ok();
}

Result device_output(Dos&, Registers&) { return Result::ok(); }  // 04h, 05h

// 07h takes Ctrl+C as a key, 08h as a break.
Result read_quiet(Dos& dos, Registers& regs, bool break_checked) {  // 07h and 08h
  const auto c = read_standard_input(dos);
  if (!c) return Result::wait();
  if (break_checked && break_typed(dos, *c)) return show_break(dos);
  regs.set_al(*c);
  return Result::ok();
}
Result read_raw(Dos& dos, Registers& regs) { return read_quiet(dos, regs, false); }  // 07h
Result read_checked(Dos& dos, Registers& regs) { return read_quiet(dos, regs, true); }  // 08h

Result write_string(Dos& dos, Registers& regs) {  // 09h
  if (break_waiting(dos)) return show_break(dos);
  const platform::Memory& m = dos.memory();
  for (std::uint32_t i = 0; i < max_string_bytes; ++i) {
    const std::uint8_t c = m.read8(regs.ds, static_cast<std::uint16_t>(regs.dx() + i));
    if (c == string_end) break;
    write_standard_output(dos, c);
  }
  regs.set_al(string_end);
  return Result::ok();
}

Result read_line(Dos& dos, Registers& regs) {  // 0Ah
  platform::Memory& m = dos.memory();
  const platform::FarAddress buffer{regs.ds, regs.dx()};
  const std::uint8_t room = m.read8(buffer);
  if (room == 0) return Result::ok();
  auto line = read_standard_line(dos, static_cast<std::size_t>(room - 1));
  if (!line) return Result::wait();
  if (dos.console().take_break_request()) return Result::break_key();
  m.write8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + 1), static_cast<std::uint8_t>(line->size()));
  for (std::size_t i = 0; i < line->size(); ++i)
    m.write8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + 2 + i), static_cast<std::uint8_t>((*line)[i]));
  m.write8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + 2 + line->size()), '\r');
  return Result::ok();
}

Result input_status(Dos& dos, Registers& regs) {  // 0Bh
  regs.set_al(standard_input_ready(dos) ? 0xFF : 0x00);
  return Result::ok();
}

Result flush_and_read(Dos& dos, Registers& regs) {  // 0Ch
  // The flush happens once: a read that waits for a key runs again and must not lose that key.
  if (!dos.resuming_call()) flush_standard_input(dos);
  switch (regs.al()) {
    case 0x01: return read_echo(dos, regs);
    case 0x06: return direct_io(dos, regs);
    case 0x07: return read_raw(dos, regs);
    case 0x08: return read_checked(dos, regs);
    case 0x0A: return read_line(dos, regs);
    default:
      regs.set_al(0);
      return Result::ok();
  }
}

}  // namespace

void add_console_functions(FunctionTable& table) {
  table[0x01] = read_echo;
  table[0x02] = write_char;
  table[0x03] = aux_input;
  table[0x04] = device_output;
  table[0x05] = device_output;
  table[0x06] = direct_io;
  table[0x07] = read_raw;
  table[0x08] = read_checked;
  table[0x09] = write_string;
  table[0x0A] = read_line;
  table[0x0B] = input_status;
  table[0x0C] = flush_and_read;
}

}  // namespace machine::dos
