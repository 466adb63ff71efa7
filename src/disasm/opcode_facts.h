#pragma once
// What each opcode is, beside how it reads: the prefixes, the processor that brought it, how it
// moves IP, and the classes the ripper asks about when it writes an instruction for MASM 5.10
// (the words MASM wants that the text leaves out, the shorter encodings MASM picks itself). The
// tables stand beside the template tables, index for index, and are checked against the templates
// when the program is compiled: a prefix, a jump or a coprocessor escape that one table has and
// the other has not does not compile.
#include <array>
#include <cstdint>

#include "disasm/group_table.h"
#include "disasm/opcode_table.h"
#include "disasm/opcode_table_0f.h"

namespace disasm {

// The first processor that runs an opcode.
enum class Level : std::uint8_t { i8086, i80186, i80286, i80386, i80486 };

enum class Prefix : std::uint8_t { none, segment, operand_size, address_size, lock, repeat };

// How an instruction moves IP.
enum class Transfer : std::uint8_t {
  none,
  conditional,  // a relative jump on a condition of the flags, which may fall through
  loop,         // loop, loope, loopne and jcxz: short only, and they may fall through
  jump,         // relative
  call,         // relative
  far_jump,     // to a far pointer in the instruction
  far_call,
  ret,          // ret, retf, iret
  near_indirect_call,
  far_indirect_call,
  near_indirect_jump,
  far_indirect_jump,
};

// A distance from the next instruction, in the instruction's last bytes.
constexpr bool relative(Transfer t) {
  return t == Transfer::conditional || t == Transfer::loop || t == Transfer::jump ||
         t == Transfer::call;
}

// The string instructions: those that read ds:[si] (whose segment an override replaces), and
// those that only address es:[di], which no override reaches.
enum class StringOperands : std::uint8_t { none, source, destination_only };

// Where MASM wants the instruction in other words than the disassembler's.
enum class Rewording : std::uint8_t {
  none,
  string,             // an override only in the form that names the operands
  coprocessor,        // the operand size in the operand, the no-wait names
  byte_source,        // movzx, movsx of a byte in memory: "byte ptr"
  word_source,        // movzx, movsx of a word in memory: "word ptr"
  shift_double,       // shld, shrd on memory: the operand size
  bound,              // bound reads two values of the operand size
  special_registers,  // cr0, dr7 for the disassembler's C0, D7
};

// An encoding that MASM, reading the text, replaces with a shorter one of its own.
enum class ShortForm : std::uint8_t {
  none,
  immediate_word,         // 81h: 83h where the value fits a byte, the accumulator's form
  immediate_byte,         // 80h, 82h: the accumulator's form
  accumulator_immediate,  // 05h..3Dh with eax: 83h where the value fits a byte
  multiply_immediate,     // 69h: 6Bh where the value fits a byte
  push_immediate,         // 68h: 6Ah where the value fits a byte
  shift_immediate,        // C0h, C1h: D0h, D1h for a shift by one
  return_count,           // C2h, CAh: ret for a count of 0
  unary_group,            // F6h, F7h: A8h, A9h for test of the accumulator
  move_immediate,         // C6h, C7h: B0h+r, B8h+r for a register
  register_group,         // FFh: 40h+r, 48h+r, 50h+r for inc, dec and push of a register
  pop,                    // 8Fh: 58h+r for a register
  exchange,               // 87h: 90h+r with the accumulator
  move_direct,            // 88h..8Bh: A0h..A3h for the accumulator and a direct address
};

struct OpcodeFacts {
  Level level = Level::i8086;
  Prefix prefix = Prefix::none;
  Transfer transfer = Transfer::none;
  StringOperands string = StringOperands::none;
  Rewording rewording = Rewording::none;
  ShortForm short_form = ShortForm::none;
  bool coprocessor = false;
  // The protected-mode system instructions, which MASM takes after .386p only.
  bool privileged = false;
  // An opcode MASM 5.10 has no mnemonic for.
  bool unknown_to_masm = false;
  // The values of the ModR/M reg field that MASM has no name for, bit by bit: a register it
  // does not name, or an operation of a group it does not know.
  std::uint8_t reg_fields_unknown_to_masm = 0;
  // Addresses through si, di, bx or cx with no operand to show the address size.
  bool implicit_address = false;
  // An operand-size prefix changes something the text shows: a 16- or 32-bit operand, a register
  // of either size or a size suffix.
  bool operand_size_shows = false;
  // 0Fh: the opcode is the byte after it.
  bool escape = false;
  // An offset in the instruction names the memory operand, without a ModR/M byte ("%O").
  bool direct_offset = false;
  // The group the reg field of the ModR/M byte picks from ("%gN"), or -1.
  std::int8_t group = -1;
};

namespace facts_detail {

constexpr bool starts_with(const char* t, const char* head) {
  if (t == nullptr) return false;
  for (std::size_t i = 0; head[i] != '\0'; ++i)
    if (t[i] != head[i]) return false;
  return true;
}

constexpr bool has_code(const char* t, char letter) {
  if (t == nullptr) return false;
  for (std::size_t i = 0; t[i] != '\0'; ++i)
    if (t[i] == '%' && t[i + 1] == letter) return true;
  return false;
}

constexpr bool shows_operand_size(const char* t) {
  if (t == nullptr) return true;
  for (std::size_t i = 0; t[i] != '\0'; ++i) {
    if (t[i] != '%') continue;
    const char letter = t[i + 1];
    const char argument = t[i + 2];
    if (letter == 'e' || letter == 'd' || letter == 'w' || argument == 'v' || argument == 'p')
      return true;
    i += 2;
  }
  return false;
}

constexpr std::int8_t group_of(const char* t) {
  if (!starts_with(t, "%g")) return -1;
  return static_cast<std::int8_t>(t[2] - '0');
}

constexpr bool prefix_template(const char* t) {
  return starts_with(t, "%p") || starts_with(t, "%s") || starts_with(t, "lock %p") ||
         starts_with(t, "repne %p") || starts_with(t, "repe %p");
}

}  // namespace facts_detail

inline constexpr std::array<OpcodeFacts, 256> opcode_facts = [] {
  std::array<OpcodeFacts, 256> f{};
  const auto range = [&f](int first, int last, auto set) {
    for (int op = first; op <= last; ++op) set(f[static_cast<std::size_t>(op)]);
  };
  const auto level = [](Level l) { return [l](OpcodeFacts& x) { x.level = l; }; };
  const auto transfer = [](Transfer t) { return [t](OpcodeFacts& x) { x.transfer = t; }; };
  const auto short_form = [](ShortForm s) { return [s](OpcodeFacts& x) { x.short_form = s; }; };

  for (const unsigned op : {0x26u, 0x2Eu, 0x36u, 0x3Eu}) f[op].prefix = Prefix::segment;
  for (const unsigned op : {0x64u, 0x65u}) f[op].prefix = Prefix::segment, f[op].level = Level::i80386;
  f[0x66] = {.level = Level::i80386, .prefix = Prefix::operand_size};
  f[0x67] = {.level = Level::i80386, .prefix = Prefix::address_size};
  f[0xF0].prefix = Prefix::lock;
  f[0xF2].prefix = f[0xF3].prefix = Prefix::repeat;

  // pusha, popa, bound, push and imul of an immediate, ins and outs, the shifts by an immediate,
  // enter and leave came with the 80186; arpl and the two-byte opcodes with the 80286.
  range(0x60, 0x62, level(Level::i80186));
  range(0x68, 0x6F, level(Level::i80186));
  range(0xC0, 0xC1, level(Level::i80186));
  range(0xC8, 0xC9, level(Level::i80186));
  f[0x63].level = f[0x0F].level = Level::i80286;
  f[0x0F].escape = true;
  f[0x63].privileged = true;
  range(0xD8, 0xDF, [](OpcodeFacts& x) { x.coprocessor = true, x.rewording = Rewording::coprocessor; });

  range(0x70, 0x7F, transfer(Transfer::conditional));
  range(0xE0, 0xE3, transfer(Transfer::loop));
  f[0xE8].transfer = Transfer::call;
  f[0xE9].transfer = f[0xEB].transfer = Transfer::jump;
  f[0x9A].transfer = Transfer::far_call;
  f[0xEA].transfer = Transfer::far_jump;
  for (const unsigned op : {0xC2u, 0xC3u, 0xCAu, 0xCBu, 0xCFu}) f[op].transfer = Transfer::ret;

  for (const unsigned op : {0xA4u, 0xA5u, 0xA6u, 0xA7u, 0xACu, 0xADu, 0x6Eu, 0x6Fu})
    f[op].string = StringOperands::source;
  for (const unsigned op : {0xAAu, 0xABu, 0xAEu, 0xAFu, 0x6Cu, 0x6Du})
    f[op].string = StringOperands::destination_only;
  for (OpcodeFacts& x : f)
    if (x.string != StringOperands::none) x.rewording = Rewording::string, x.implicit_address = true;
  // xlat and the loops count through bx and cx; jcxz shows which of cx and ecx it tests.
  for (const unsigned op : {0xD7u, 0xE0u, 0xE1u, 0xE2u}) f[op].implicit_address = true;
  f[0x62].rewording = Rewording::bound;
  // A move into cs (segment registers 6 and 7 show as "<invalid>").
  f[0x8E].reg_fields_unknown_to_masm = 0b0000'0010;
  // setalc
  f[0xD6].unknown_to_masm = true;

  f[0x81].short_form = ShortForm::immediate_word;
  f[0x80].short_form = f[0x82].short_form = ShortForm::immediate_byte;
  for (std::size_t op = 0x05; op <= 0x3D; op += 8) f[op].short_form = ShortForm::accumulator_immediate;
  f[0x69].short_form = ShortForm::multiply_immediate;
  f[0x68].short_form = ShortForm::push_immediate;
  range(0xC0, 0xC1, short_form(ShortForm::shift_immediate));
  f[0xC2].short_form = f[0xCA].short_form = ShortForm::return_count;
  range(0xF6, 0xF7, short_form(ShortForm::unary_group));
  range(0xC6, 0xC7, short_form(ShortForm::move_immediate));
  f[0xFF].short_form = ShortForm::register_group;
  f[0x8F].short_form = ShortForm::pop;
  f[0x87].short_form = ShortForm::exchange;
  range(0x88, 0x8B, short_form(ShortForm::move_direct));

  for (std::size_t op = 0; op < f.size(); ++op) {
    const char* t = opcode_table[op].text;
    // F7h shares its group with F6h, whose byte operand the text shows as well.
    f[op].operand_size_shows =
        facts_detail::shows_operand_size(t) || op == 0xF7 || f[op].coprocessor;
    f[op].group = facts_detail::group_of(t);
    f[op].direct_offset = facts_detail::has_code(t, 'O');
  }
  return f;
}();

// The byte after 0Fh. Every two-byte opcode came with the 80286 or later.
inline constexpr std::array<OpcodeFacts, 256> opcode_facts_0f = [] {
  std::array<OpcodeFacts, 256> f{};
  for (OpcodeFacts& x : f) x.level = Level::i80386;
  const auto range = [&f](int first, int last, auto set) {
    for (int op = first; op <= last; ++op) set(f[static_cast<std::size_t>(op)]);
  };
  // The descriptor table, task and machine status instructions, loadall and clts; the control,
  // debug and test register moves.
  range(0x00, 0x03, [](OpcodeFacts& x) { x.level = Level::i80286, x.privileged = true; });
  f[0x05].level = f[0x06].level = Level::i80286;
  f[0x06].privileged = true;
  range(0x20, 0x26, [](OpcodeFacts& x) { x.privileged = true; });
  range(0x20, 0x23, [](OpcodeFacts& x) { x.rewording = Rewording::special_registers; });
  // MASM names cr0, cr2 and cr3, dr0 to dr3, dr6 and dr7, tr6 and tr7, and no others; nor does
  // it know the 80486's invlpg, 0F 01 /7.
  f[0x20].reg_fields_unknown_to_masm = f[0x22].reg_fields_unknown_to_masm = 0b1111'0010;
  f[0x21].reg_fields_unknown_to_masm = f[0x23].reg_fields_unknown_to_masm = 0b0011'0000;
  f[0x24].reg_fields_unknown_to_masm = f[0x26].reg_fields_unknown_to_masm = 0b0011'1111;
  f[0x01].reg_fields_unknown_to_masm = 0b1000'0000;
  range(0x80, 0x8F, [](OpcodeFacts& x) { x.transfer = Transfer::conditional; });
  for (const unsigned op : {0x08u, 0x09u, 0xB0u, 0xB1u, 0xC0u, 0xC1u}) f[op].level = Level::i80486;
  range(0xC8, 0xCF, [](OpcodeFacts& x) { x.level = Level::i80486; });
  // loadall, invd, wbinvd, the undocumented moves 0F 10-13, and the 80486's cmpxchg, xadd and
  // bswap.
  for (const unsigned op : {0x05u, 0x07u, 0x08u, 0x09u, 0x10u, 0x11u, 0x12u, 0x13u, 0xB0u, 0xB1u, 0xC0u, 0xC1u})
    f[op].unknown_to_masm = true;
  range(0xC8, 0xCF, [](OpcodeFacts& x) { x.unknown_to_masm = true; });
  f[0xB6].rewording = f[0xBE].rewording = Rewording::byte_source;
  f[0xB7].rewording = f[0xBF].rewording = Rewording::word_source;
  for (const unsigned op : {0xA4u, 0xA5u, 0xACu, 0xADu}) f[op].rewording = Rewording::shift_double;
  for (std::size_t op = 0; op < f.size(); ++op) {
    f[op].operand_size_shows = facts_detail::shows_operand_size(opcode_table_0f[op].text);
    f[op].group = facts_detail::group_of(opcode_table_0f[op].text);
  }
  return f;
}();

// The transfers a group's reg field picks; only FFh's group has any.
inline constexpr std::array<std::array<Transfer, 8>, group_table.size()> group_transfers = [] {
  std::array<std::array<Transfer, 8>, group_table.size()> g{};
  g[4] = {Transfer::none,               Transfer::none,
          Transfer::near_indirect_call, Transfer::far_indirect_call,
          Transfer::near_indirect_jump, Transfer::far_indirect_jump,
          Transfer::none,               Transfer::none};
  return g;
}();

// The facts and the templates tell the same story.
static_assert([] {
  using namespace facts_detail;
  for (std::size_t op = 0; op < 256; ++op) {
    const char* t = opcode_table[op].text;
    const OpcodeFacts& f = opcode_facts[op];
    if ((f.prefix != Prefix::none) != prefix_template(t)) return false;
    if (relative(f.transfer) != has_code(t, 'J')) return false;
    const bool far = f.transfer == Transfer::far_jump || f.transfer == Transfer::far_call;
    if (far != has_code(t, 'A')) return false;
    if (f.coprocessor != starts_with(t, "%f")) return false;
    if (f.escape != starts_with(t, "%2")) return false;
    if (has_code(t, 'P') && f.string == StringOperands::none) return false;
    if (f.short_form != ShortForm::none && t == nullptr) return false;
    const char* t0f = opcode_table_0f[op].text;
    const OpcodeFacts& g = opcode_facts_0f[op];
    if (relative(g.transfer) != has_code(t0f, 'J')) return false;
    if (g.rewording == Rewording::special_registers && !has_code(t0f, 'R')) return false;
  }
  for (std::size_t n = 0; n < group_table.size(); ++n)
    for (std::size_t reg = 0; reg < 8; ++reg) {
      const Transfer x = group_transfers[n][reg];
      if (x != Transfer::none && !(starts_with(group_table[n][reg].text, "call") ||
                                   starts_with(group_table[n][reg].text, "jmp")))
        return false;
    }
  return true;
}());

}  // namespace disasm
