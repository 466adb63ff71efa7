#include "ripper/flow_scan.h"

#include <string_view>

#include "disasm/disasm.h"
#include "platform/memory.h"
#include "ripper/encoded_instruction.h"
#include "ripper/instruction_bytes.h"
#include "ripper/labelled_transfer.h"
#include "ripper/processor_level.h"
#include "ripper/text_columns.h"

namespace ripper {
namespace {

// One past FFFF:FFFF, the highest address a segment and an offset can name.
constexpr std::int64_t top_of_memory = platform::FarAddress{0xFFFF, 0xFFFF}.linear() + 1;

// Where a direct jump, loop or call goes, and the segment its code runs in. A far target names
// its segment and offset. A near target is rendered as its distance from walk_base modulo 64 KB
// (the walk started disasm_ip at 0); the processor adds a signed displacement to IP, which wraps
// round the segment of the code, so the distance is taken back to that displacement and the
// place is found in that segment: a jump back past its offset 0 lands near its end, not 64 KB
// below, and one in segment FFFFh never passes FFFF:FFFF.
struct Target {
  std::uint32_t address = 0;
  std::uint16_t segment = 0;
};

Target direct_target(std::string_view text, std::uint32_t next, std::uint32_t walked,
                     std::uint16_t code_segment) {
  const ColumnNumber first = number_at(text, operand_column);
  if (char_at(text, far_colon_column, ':'))
    return {first.value * 16 + number_at(text, far_offset_column).value,
            static_cast<std::uint16_t>(first.value)};
  const auto displacement = static_cast<std::int16_t>((first.value - walked) & 0xFFFF);
  const std::uint32_t base = std::uint32_t{code_segment} * 16;
  const auto ip = static_cast<std::uint16_t>(next - base + static_cast<std::uint32_t>(displacement));
  return {base + ip, code_segment};
}

}  // namespace

std::uint32_t most_file_bytes(std::string_view text, const InstructionBytes& bytes) {
  const bool call = direct_call(text);
  if (!call && !direct_jump(text)) return static_cast<std::uint32_t>(bytes.size);
  TransferLines lines;
  TransferReach longest;
  longest.keep_length = true;
  labelled_transfer(text, bytes.view(), MasmMode{}, longest, lines);
  return lines.bytes + (call && char_at(text, far_colon_column, ':') ? 1 : 0);
}

namespace {

// Memory that plainly holds no code ends a routine's walk after the instruction that shows it,
// so the file keeps what a jump or call into it meets first and no more:
// - two "add [bx+si],al" in a row, four zero bytes: memory never written, or a segment that
//   was never relocated; real code does not add al to one place twice running;
// - an encoding the processor refuses: executed, it raises an exception instead of going on.
// What the cut leaves out is still reached: jumps into it are followed as their own walks.
WalkEnd no_code_seen(RipTables& t, std::string_view text, const InstructionBytes& bytes) {
  const bool zeros = bytes.size == 2 && bytes.bytes[0] == 0 && bytes.bytes[1] == 0;
  t.zero_run = zeros ? static_cast<std::uint8_t>(t.zero_run + 1) : 0;
  if (t.zero_run >= 2) return WalkEnd::zero_filled;
  if (text.find("<invalid>") != std::string_view::npos) return WalkEnd::invalid;
  return WalkEnd::open;
}

void progress(console::Console& console, Walk walk, const char* what, std::uint16_t value) {
  console.console_printf(walk == Walk::main ? "Found %s at %04X.\n" : "   Found %s at %04X.\n",
                         what, value);
  console.console_goto(1, console.console_cursor_y());
}

}  // namespace

const WalkEndText* walk_end_text(WalkEnd end) {
  static constexpr WalkEndText texts[] = {
      {WalkEnd::zero_filled, "   Zero-filled memory, not code: the routine ends there.\n",
       "zero-filled memory, not code"},
      {WalkEnd::invalid, "   An invalid instruction, not code: the routine ends there.\n",
       "an invalid instruction, not code"},
      {WalkEnd::top_of_memory, "   FFFF:FFFF reached: the walk ends there.\n",
       "the code runs on past FFFF:FFFF"},
      {WalkEnd::segment_end, "   The end of the segment reached: the walk ends there.\n",
       "the code runs on past the end of its segment"},
      {WalkEnd::segment_full, "64 KB of code, as much as one segment holds: tracing stops.\n",
       "64 KB of code, as much as one segment holds"},
  };
  for (const WalkEndText& text : texts)
    if (text.end == end) return &text;
  return nullptr;
}

void say_why_the_walk_ended(console::Console& console, RipTables& t) {
  const WalkEndText* text = walk_end_text(t.walk_end);
  if (text == nullptr) return;
  if (t.walk_end == WalkEnd::top_of_memory)
    ++t.ends.top_of_memory;
  else if (t.walk_end == WalkEnd::segment_end)
    ++t.ends.segment_end;
  else if (t.walk_end == WalkEnd::segment_full)
    t.ends.segment_full = true;
  else
    ++t.ends.no_code;
  console.console_printf("%s", text->progress);
  console.console_goto(1, console.console_cursor_y());
}

void note_jump_targets(RipTables& t, std::uint16_t piece) {
  const PieceLabels slots = t.range_labels[piece];
  for (std::uint16_t slot = slots.first; slot < slots.end; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    if (e.jump && !inside_walked_code(t, e.target)) note_walk(t, e.target, e.segment, true);
  }
}

bool inside_walked_code(const RipTables& t, std::uint32_t address) {
  for (std::uint16_t i = 0; i < t.range_count; ++i)
    if (t.range_table[i].start <= address && address < t.range_table[i].end) return true;
  return false;
}

// A place to trace, unless it is in the table already.
void note_walk(RipTables& t, std::uint32_t target, std::uint16_t segment, bool by_jump) {
  for (std::uint16_t i = 0; i < t.call_count; ++i)
    if (t.call_table[i] == target) return;
  if (t.call_count == call_slots) {
    ++t.overflow.calls;
    return;
  }
  t.jumped_to[t.call_count] = by_jump;
  t.call_segment[t.call_count] = segment;
  t.call_table[t.call_count++] = target;
}

bool note_targets_inside_instructions(RipTables& t) {
  const std::uint16_t before = t.call_count;
  for (std::uint16_t slot = 0; slot < t.label_count; ++slot) {
    const LabelEntry& e = t.label_table[slot];
    if (inside_walked_code(t, e.target) && !walked_from(t, e.target)) note_walk(t, e.target, e.segment, e.jump);
  }
  return t.call_count != before;
}

bool walked_from(const RipTables& t, std::uint32_t address) {
  return address < walked_starts_limit && (t.walked_starts[address / 64] >> (address % 64) & 1) != 0;
}

bool ends_routine(std::string_view text) { return text.find("ret") != std::string_view::npos; }

void record_label(RipTables& t, std::uint32_t target, std::uint32_t source, bool jump,
                  std::uint16_t segment, std::uint8_t length) {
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
  t.label_table[t.label_count++] = {target, source, number, jump, segment, length};
}

std::uint8_t scan_instruction(const RipContext& rip, Walk walk) {
  disasm::DisasmState& d = rip.disasm;
  RipTables& t = rip.tables;
  const std::uint8_t length = disasm::disasm_line(d);
  drop_repeat_prefix(d);
  const std::uint32_t source = t.walk_base + t.walk_bytes;
  // Past FFFF:FFFF the processor goes on at FFFF:0000, which the cursor does not follow: an
  // instruction that reaches that far was read from other memory, and the walk ends before it.
  if (source + length > top_of_memory - 1) {
    t.walk_end = WalkEnd::top_of_memory;
    return 0;
  }
  // Past offset FFFFh IP wraps to the start of the routine's segment, where the cursor does not
  // go either; the file, which lays the code out in a row, could not follow it there.
  if (walk == Walk::routine && source - std::uint32_t{t.walk_segment} * 16 + length > 0x10000) {
    t.walk_end = WalkEnd::segment_end;
    return 0;
  }
  const std::string_view text = text_of(d);
  const InstructionBytes bytes(*d.memory, source, length);
  // MASM holds one segment's code at most; a routine's walk that would pass that ends before it.
  // The main range is written as asked (it spans one segment at most), and may leave no room.
  const std::uint32_t file_bytes = most_file_bytes(text, bytes);
  if (walk == Walk::routine && t.code_bytes + file_bytes > segment_code_limit) {
    t.walk_end = WalkEnd::segment_full;
    return 0;
  }
  t.code_bytes += file_bytes;
  t.walk_bytes += length;
  if (source < walked_starts_limit) t.walked_starts[source / 64] |= std::uint64_t{1} << (source % 64);
  const std::uint32_t next = source + length;

  // What the assembler must be told to accept this instruction; bytes that decode to nothing
  // valid go into the file as data and ask for nothing.
  if (text.find('<') == std::string_view::npos && !text.starts_with("db ")) {
    const ProcessorNeeds needs = processor_needs(bytes.view());
    t.needs.i386 = t.needs.i386 || needs.i386;
    t.needs.x87 = t.needs.x87 || needs.x87;
    t.needs.privileged = t.needs.privileged || needs.privileged;
  }
  // The offset of the byte just behind the instruction, as the user entered the segment.
  const auto behind = static_cast<std::uint16_t>(t.walk_offset + t.walk_bytes);
  // Jumps through a register or memory name no target of their own: they get no label.
  if (direct_jump(text)) {
    const Target target = direct_target(text, next, t.walk_bytes, t.walk_segment);
    progress(rip.console, walk, "jump", behind);
    record_label(t, target.address, source, true, target.segment, length);
  }
  if (direct_call(text)) {
    const Target target = direct_target(text, next, t.walk_bytes, t.walk_segment);
    progress(rip.console, walk, "call", behind);
    record_label(t, target.address, source, false, target.segment, length);
    // A place already walked would never be traced: it takes no call_table slot from those
    // still to come.
    if (!inside_walked_code(t, target.address)) note_walk(t, target.address, target.segment, false);
  }
  if (walk == Walk::routine) t.walk_end = no_code_seen(t, text, bytes);
  return length;
}

void rip_scan(const RipContext& rip, std::uint16_t index) {
  RipTables& t = rip.tables;
  disasm::DisasmState& d = rip.disasm;
  if (t.range_count == range_slots) return;  // the driver counts the routines left out
  t.walk_base = t.call_table[index];
  t.walk_segment = t.call_segment[index];
  d.fetch_base = platform::FarAddress::normalised(t.walk_base);
  d.fetch_count = 0;
  d.disasm_ip = 0;
  t.walk_bytes = 0;
  t.walk_offset = d.fetch_base.offset;
  t.range_table[t.range_count].start = t.walk_base;
  t.range_labels[t.range_count].first = t.label_count;
  t.walk_end = WalkEnd::open;
  t.zero_run = 0;
  // A place inside an instruction walked before: the code read from there, up to where it meets
  // that code at one of its instructions or leaves it (the lines of that code hold its bytes).
  const bool inside_walked = inside_walked_code(t, t.walk_base);
  std::uint8_t length = 0;
  do {
    length = scan_instruction(rip, Walk::routine);
    if (t.walk_end == WalkEnd::open && length != 0 && ends_routine(text_of(d)))
      t.walk_end = WalkEnd::done;
    const std::uint32_t next = t.walk_base + t.walk_bytes;
    if (t.walk_end == WalkEnd::open && inside_walked && (walked_from(t, next) || !inside_walked_code(t, next)))
      t.walk_end = WalkEnd::realigned;
  } while (length != 0 && t.walk_end == WalkEnd::open);
  if (t.walk_end == WalkEnd::open) t.walk_end = WalkEnd::done;
  say_why_the_walk_ended(rip.console, t);
  t.range_end[t.range_count] = t.walk_end;
  t.range_table[t.range_count].end = t.walk_base + t.walk_bytes;
  t.range_labels[t.range_count].end = t.label_count;
  ++t.range_count;
  note_jump_targets(t, static_cast<std::uint16_t>(t.range_count - 1));
}

}  // namespace ripper
