#include "ripper/flow_scan.h"

#include <string_view>

#include "disasm/disasm.h"
#include "machine/memory.h"
#include "ripper/instruction_bytes.h"
#include "ripper/processor_level.h"
#include "ripper/text_columns.h"

namespace ripper {
namespace {

// Where a direct jump, loop or call goes. A far target names its segment and offset. A near
// target is rendered as its distance from walk_base modulo 64 KB (the walk started disasm_ip at
// 0); the processor adds a signed displacement to the address of the next instruction, so the
// distance is taken back to that displacement, and a jump to a place before walk_base lands
// there instead of 64 KB further on.
// One past FFFF:FFFF, the highest address a segment and an offset can name.
constexpr std::int64_t top_of_memory = machine::FarAddress{0xFFFF, 0xFFFF}.linear() + 1;

std::uint32_t direct_target_address(std::string_view text, std::uint32_t next,
                                    std::uint32_t walked) {
  const ColumnNumber first = number_at(text, operand_column);
  if (char_at(text, far_colon_column, ':'))
    return first.value * 16 + number_at(text, far_offset_column).value;
  const auto displacement = static_cast<std::int16_t>((first.value - walked) & 0xFFFF);
  const std::int64_t target = std::int64_t{next} + displacement;
  // Past either end of memory IP wraps round the segment of the code instead: below address 0
  // from a walk in the lowest segments, above FFFF:FFFF from one in segment FFFFh.
  if (target < 0) return static_cast<std::uint32_t>(target + 0x10000);
  if (target >= top_of_memory) return static_cast<std::uint32_t>(target - 0x10000);
  return static_cast<std::uint32_t>(target);
}

void note_call(RipTables& t, std::uint32_t target) {
  for (std::uint16_t i = 0; i < t.call_count; ++i)
    if (t.call_table[i] == target) return;
  if (t.call_count == call_slots) {
    ++t.overflow.calls;
    return;
  }
  t.call_table[t.call_count++] = target;
}

void progress(console::Console& console, Walk walk, const char* what, std::uint16_t value) {
  console.console_printf(walk == Walk::main ? "Found %s at %04X.\n" : "   Found %s at %04X.\n",
                         what, value);
  console.console_goto(1, console.console_cursor_y());
}

}  // namespace

bool covered(const RipTables& t, std::uint32_t address) {
  for (std::uint16_t i = 0; i < t.range_count; ++i)
    if (t.range_table[i].start <= address && address < t.range_table[i].end) return true;
  return false;
}

bool ends_routine(std::string_view text) { return text.find("ret") != std::string_view::npos; }

void record_label(RipTables& t, std::uint32_t target, std::uint32_t source) {
  if (t.label_count == label_slots) {
    ++t.overflow.labels;
    return;
  }
  std::uint16_t number = t.next_label_number;
  bool known = false;
  for (std::uint16_t i = 0; i < t.label_count; ++i)
    if (t.label_table[i].target == target) {
      number = t.label_table[i].number;
      known = true;
      break;
    }
  if (!known) ++t.next_label_number;
  t.label_table[t.label_count++] = {target, source, number};
}

std::uint8_t scan_instruction(const RipContext& rip, Walk walk) {
  disasm::DisasmState& d = rip.disasm;
  RipTables& t = rip.tables;
  const std::uint8_t length = disasm::disasm_line(d);
  const std::uint32_t source = t.walk_base + t.walk_bytes;
  t.walk_bytes += length;
  const std::uint32_t next = source + length;

  const std::string_view text = text_of(d);
  // What the assembler must be told to accept this instruction; bytes that decode to nothing
  // valid go into the file as data and ask for nothing.
  if (text.find('<') == std::string_view::npos && !text.starts_with("db ")) {
    const ProcessorNeeds needs =
        processor_needs(InstructionBytes(*d.memory, source, length).view());
    t.needs.i386 = t.needs.i386 || needs.i386;
    t.needs.x87 = t.needs.x87 || needs.x87;
    t.needs.privileged = t.needs.privileged || needs.privileged;
  }
  // The offset of the byte just behind the instruction, as the user entered the segment.
  const auto behind = static_cast<std::uint16_t>(t.walk_offset + t.walk_bytes);
  // Jumps through a register or memory name no target of their own: they get no label.
  if (direct_jump(text)) {
    progress(rip.console, walk, "jump", behind);
    record_label(t, direct_target_address(text, next, t.walk_bytes), source);
  }
  if (direct_call(text)) {
    const std::uint32_t target = direct_target_address(text, next, t.walk_bytes);
    progress(rip.console, walk, "call", behind);
    record_label(t, target, source);
    note_call(t, target);
  }
  return length;
}

void rip_scan(const RipContext& rip, std::uint16_t index) {
  RipTables& t = rip.tables;
  disasm::DisasmState& d = rip.disasm;
  if (t.range_count == range_slots) return;  // the driver counts the routines left out
  t.walk_base = t.call_table[index];
  d.fetch_base = machine::FarAddress::normalised(t.walk_base);
  d.fetch_count = 0;
  d.disasm_ip = 0;
  t.walk_bytes = 0;
  t.walk_offset = d.fetch_base.offset;
  t.range_table[t.range_count].start = t.walk_base;
  t.range_labels[t.range_count].first = t.label_count;
  std::uint8_t length = 0;
  do {
    length = scan_instruction(rip, Walk::routine);
  } while (length != 0 && !ends_routine(text_of(d)) && t.walk_bytes < routine_bytes_limit);
  if (!ends_routine(text_of(d))) {
    rip.console.console_printf("   No return within 64 KB: the routine ends there.\n");
    rip.console.console_goto(1, rip.console.console_cursor_y());
  }
  t.range_table[t.range_count].end = t.walk_base + t.walk_bytes;
  t.range_labels[t.range_count].end = t.label_count;
  ++t.range_count;
  t.traced[index] = true;
}

}  // namespace ripper
