// int 10h: the video services, on the text page described by the BIOS data area.
#include "machine/bios/services.h"
#include "machine/bios/text_screen.h"

namespace machine::bios {

namespace {

constexpr std::uint8_t string_moves_cursor = 1u << 0;     // in AL of 13h
constexpr std::uint8_t string_has_attributes = 1u << 1;   // in AL of 13h: character, attribute pairs

TrapResult set_mode(Memory& memory, Registers& regs) {
  TextScreen(memory).set_mode(regs.al() & ~mode_keep_memory_bit, (regs.al() & mode_keep_memory_bit) == 0);
  return TrapResult::done;
}

TrapResult set_cursor_shape(Memory& memory, Registers& regs) {
  TextScreen(memory).set_cursor_shape(regs.cx());
  return TrapResult::done;
}

TrapResult set_cursor_position(Memory& memory, Registers& regs) {
  TextScreen(memory).set_cursor(regs.bh(), {regs.dl(), regs.dh()});
  return TrapResult::done;
}

TrapResult get_cursor(Memory& memory, Registers& regs) {
  const TextScreen screen(memory);
  const CellPosition at = screen.cursor(regs.bh());
  regs.set_dx(static_cast<std::uint16_t>(at.column | (at.row << 8)));
  regs.set_cx(screen.cursor_shape());
  return TrapResult::done;
}

TrapResult select_page(Memory& memory, Registers& regs) {
  TextScreen(memory).set_active_page(regs.al());
  return TrapResult::done;
}

TextWindow window_of(const Registers& regs) { return {regs.ch(), regs.cl(), regs.dh(), regs.dl()}; }

TrapResult scroll_up(Memory& memory, Registers& regs) {
  TextScreen screen(memory);
  screen.scroll_up(screen.active_page(), window_of(regs), regs.al(), regs.bh());
  return TrapResult::done;
}

TrapResult scroll_down(Memory& memory, Registers& regs) {
  TextScreen screen(memory);
  screen.scroll_down(screen.active_page(), window_of(regs), regs.al(), regs.bh());
  return TrapResult::done;
}

TrapResult read_cell(Memory& memory, Registers& regs) {
  const TextScreen screen(memory);
  regs.set_ax(screen.read_cell(regs.bh(), screen.cursor(regs.bh())));
  return TrapResult::done;
}

// 09h and 0Ah write CX copies from the cursor on, row after row, and leave the cursor where it was.
void write_repeated(Memory& memory, const Registers& regs, std::optional<std::uint8_t> attribute) {
  TextScreen screen(memory);
  const std::uint8_t page = regs.bh();
  const CellPosition at = screen.cursor(page);
  const int columns = screen.columns();
  const int cells = columns * screen.rows();
  const int first = at.row * columns + at.column;
  for (int i = first; i < first + regs.cx() && i < cells; ++i) {
    const CellPosition cell{static_cast<std::uint8_t>(i % columns), static_cast<std::uint8_t>(i / columns)};
    screen.write_cell(page, cell, regs.al(), attribute);
  }
}

TrapResult write_char_and_attribute(Memory& memory, Registers& regs) {
  write_repeated(memory, regs, regs.bl());
  return TrapResult::done;
}

TrapResult write_char(Memory& memory, Registers& regs) {
  write_repeated(memory, regs, std::nullopt);
  return TrapResult::done;
}

TrapResult teletype(Memory& memory, Registers& regs) {
  // Teletype output goes to the page on show, whatever BH holds, as PC BIOSes do.
  TextScreen screen(memory);
  screen.teletype(screen.active_page(), regs.al(), std::nullopt);
  return TrapResult::done;
}

TrapResult get_mode(Memory& memory, Registers& regs) {
  const TextScreen screen(memory);
  regs.set_al(screen.mode_number());
  regs.set_ah(screen.columns());
  regs.set_bh(screen.active_page());
  return TrapResult::done;
}

TrapResult write_string(Memory& memory, Registers& regs) {
  TextScreen screen(memory);
  const std::uint8_t page = regs.bh();
  const CellPosition saved = screen.cursor(page);
  const bool pairs = (regs.al() & string_has_attributes) != 0;
  screen.set_cursor(page, {regs.dl(), regs.dh()});
  std::uint16_t offset = regs.bp();
  for (std::uint16_t i = 0; i < regs.cx(); ++i) {
    const std::uint8_t character = memory.read8(regs.es, offset++);
    std::uint8_t attribute = regs.bl();
    if (pairs) attribute = memory.read8(regs.es, offset++);
    screen.teletype(page, character, attribute);
  }
  if ((regs.al() & string_moves_cursor) == 0) screen.set_cursor(page, saved);
  return TrapResult::done;
}

constexpr FunctionTable video_functions = [] {
  FunctionTable table{};
  table[0x00] = set_mode;
  table[0x01] = set_cursor_shape;
  table[0x02] = set_cursor_position;
  table[0x03] = get_cursor;
  table[0x05] = select_page;
  table[0x06] = scroll_up;
  table[0x07] = scroll_down;
  table[0x08] = read_cell;
  table[0x09] = write_char_and_attribute;
  table[0x0A] = write_char;
  table[0x0E] = teletype;
  table[0x0F] = get_mode;
  table[0x13] = write_string;
  return table;
}();

}  // namespace

TrapResult video_service(Memory& memory, Registers& regs) {
  return call_function(video_functions, memory, regs);
}

}  // namespace machine::bios
