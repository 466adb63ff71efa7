#include "ripper/assembler_length.h"


namespace ripper {
namespace {

bool fits_byte(std::int32_t v) { return v >= -128 && v <= 127; }

std::int32_t signed_value(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < width && at + k < bytes.size(); ++k)
    v |= std::uint32_t{bytes[at + k]} << (8 * k);
  if (width == 1) return static_cast<std::int8_t>(v);
  if (width == 2) return static_cast<std::int16_t>(v);
  return static_cast<std::int32_t>(v);
}

// The memory operand of a ModR/M byte: how long its address bytes are against the shortest
// encoding of the same address, and the segment it uses unless told otherwise.
struct Address {
  bool longer_than_needed = false;
  bool stack = false;       // ss by default: based on bp, ebp or esp
  std::size_t after = 0;    // where the bytes behind the address start
};

Address address_of(std::span<const std::uint8_t> bytes, std::size_t modrm_at, bool address32) {
  Address a;
  const std::uint8_t m = modrm_at < bytes.size() ? bytes[modrm_at] : 0;
  const int mod = m >> 6;
  const int rm = m & 7;
  std::size_t at = modrm_at + 1;
  if (!address32) {
    const bool direct = mod == 0 && rm == 6;
    a.stack = !direct && (rm == 2 || rm == 3 || rm == 6);
    const std::size_t width = direct || mod == 2 ? 2 : mod == 1 ? 1 : 0;
    const std::int32_t disp = signed_value(bytes, at, width);
    // MASM gives a displacement the fewest bytes that hold it, and none to 0 except with bp alone.
    a.longer_than_needed = (mod == 2 && fits_byte(disp)) || (mod == 1 && disp == 0 && rm != 6);
    a.after = at + width;
    return a;
  }
  int base = rm;
  bool no_base = mod == 0 && rm == 5;
  if (rm == 4) {
    const std::uint8_t sib = at < bytes.size() ? bytes[at] : 0;
    ++at;
    base = sib & 7;
    const int index = (sib >> 3) & 7;
    no_base = mod == 0 && base == 5;
    // A scale byte with no index names an address the ModR/M byte holds alone, and an index
    // scaled by one with no base is MASM's base plus displacement.
    if (index == 4 && base != 4) a.longer_than_needed = true;
    if (no_base && (sib >> 6) == 0) a.longer_than_needed = true;
  }
  a.stack = !no_base && (base == 4 || base == 5);
  const std::size_t width = no_base || mod == 2 ? 4 : mod == 1 ? 1 : 0;
  const std::int32_t disp = signed_value(bytes, at, width);
  if ((mod == 2 && fits_byte(disp)) || (mod == 1 && disp == 0 && base != 5))
    a.longer_than_needed = true;
  a.after = at + width;
  return a;
}

}  // namespace

// Each rule as MASM 5.10 was seen to assemble the text in the machine.
bool masm_changes_length(std::string_view text, const EncodedInstruction& e,
                         std::span<const std::uint8_t> bytes) {
  const std::uint8_t op = e.opcode;
  const bool memory = text.find('[') != std::string_view::npos;
  // Each prefix is written once.
  if (e.repeated_prefix) return true;
  const disasm::OpcodeFacts& f = *e.facts;
  if (f.string != disasm::StringOperands::none) {
    if (e.operand32 && !f.operand_size_shows) return true;
    // Those that read ds:[si] take ds: as no override; those that only address es:[di] take none.
    return f.string == disasm::StringOperands::destination_only ? e.segment_prefix != 0
                                                                : e.segment_prefix == 0x3E;
  }
  // A segment override, an operand-size or an address-size prefix that changes nothing the
  // text shows is left out.
  if (e.segment_prefix != 0 && !memory) return true;
  if (e.address32 && !memory) return true;
  if (e.operand32 && !e.two_byte && !f.operand_size_shows) return true;

  const bool direct_move = !e.two_byte && f.direct_offset;
  const std::size_t modrm_at = std::size_t{e.opcode_at} + 1;
  const int mod = e.mod();
  const int reg = e.reg();
  const int rm = e.next < 0 ? -1 : e.next & 7;
  std::size_t after = modrm_at + 1;  // behind a register operand's ModR/M byte
  if (memory && !direct_move && mod != 3) {
    const Address a = address_of(bytes, modrm_at, e.address32);
    if (a.longer_than_needed) return true;
    // An override of the segment the address uses anyway is left out, and lea takes none.
    const std::uint8_t default_segment = a.stack ? 0x36 : 0x3E;
    if (e.segment_prefix == default_segment || (!e.two_byte && op == 0x8D && e.segment_prefix != 0))
      return true;
    after = a.after;
  } else if (direct_move && e.segment_prefix == 0x3E) {
    return true;
  }
  if (e.two_byte) return false;

  const std::size_t wide = e.operand32 ? 4 : 2;
  using disasm::ShortForm;
  switch (f.short_form) {
    case ShortForm::immediate_word:
      // The sign-extended byte form 83h where the value fits, the accumulator's own form else.
      return (mod == 3 && rm == 0) || fits_byte(signed_value(bytes, after, wide));
    case ShortForm::immediate_byte:
      return mod == 3 && rm == 0;  // al has a form of its own
    case ShortForm::accumulator_immediate:
      // For eax the byte form is shorter (for ax it is no shorter, and MASM keeps this one).
      return e.operand32 && fits_byte(signed_value(bytes, e.opcode_at + 1, 4));
    case ShortForm::multiply_immediate:
      return fits_byte(signed_value(bytes, after, wide));
    case ShortForm::push_immediate:
      return fits_byte(signed_value(bytes, e.opcode_at + 1, wide));
    case ShortForm::shift_immediate:
      return after < bytes.size() && bytes[after] == 1;  // a shift by one has a form of its own
    case ShortForm::return_count:
      return signed_value(bytes, e.opcode_at + 1, 2) == 0;  // "ret 0" is ret
    case ShortForm::unary_group:
      return reg <= 1 && mod == 3 && rm == 0;  // test of the accumulator
    case ShortForm::move_immediate:
      return mod == 3;  // mov of a constant to a register
    case ShortForm::register_group:
      return mod == 3 && (reg == 0 || reg == 1 || reg == 6);  // inc, dec and push of a register
    case ShortForm::pop:
      return mod == 3;  // pop of a register
    case ShortForm::exchange:
      return mod == 3 && (reg == 0 || rm == 0);  // xchg with the accumulator
    case ShortForm::move_direct:
      // The accumulator and a direct address: A0h to A3h.
      return reg == 0 && mod == 0 && rm == (e.address32 ? 5 : 6);
    case ShortForm::none: return false;
  }
  return false;
}

}  // namespace ripper
