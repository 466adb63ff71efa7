#include "ripper/labelled_transfer.h"

#include "ripper/masm_form.h"

namespace ripper {
namespace {

// The disassembler's names of the conditions of 70h to 7Fh; each pair is a condition and its
// opposite.
constexpr std::string_view condition_names[16] = {"jo", "jno", "jc",  "jnc", "je", "jne",
                                                  "jbe", "ja", "js",  "jns", "jpe", "jpo",
                                                  "jl", "jge", "jle", "jg"};

// A short jump reaches 127 bytes on and 128 back from the end of its two bytes.
constexpr std::uint32_t short_reach_back = 128;

void put(LineText& line, std::string_view mnemonic, std::string_view operand) {
  line.append(mnemonic);
  line.blanks(mnemonic.size() < 8 ? 8 - mnemonic.size() : 1);
  line.append(operand);
}

// The two-byte form, which "short" keeps whatever MASM knows of the label in either pass.
void short_line(TransferLines& out, std::string_view mnemonic, std::string_view label) {
  put(out.line[0], mnemonic, "short ");
  out.line[0].append(label);
  out.count = 1;
  out.bytes = 2;
}

void one_line(TransferLines& out, std::string_view text, std::uint32_t bytes) {
  out.line[0].append(text);
  out.count = 1;
  out.bytes = bytes;
}

// The distance as MASM's arithmetic on the label, after the data line in out.line[0]: "$" in a
// db or dw is the place of the item it stands in.
void distance_lines(std::size_t width, std::string_view label, TransferLines& out) {
  LineText* distance = &out.line[0];
  if (width == 2) {
    distance = &out.line[1];
    distance->append("dw");
    distance->blanks(6);
  } else {
    distance->push(',');
  }
  distance->append(label);
  distance->append(width == 2 ? "-$-2" : "-$-1");
  out.count = width == 2 ? 2 : 1;
}

// The instruction's bytes up to its distance as data, and the distance from the label.
void exact_lines(std::span<const std::uint8_t> bytes, std::size_t width, std::string_view label,
                 TransferLines& out) {
  bytes_form(bytes.first(bytes.size() - width), out.line[0]);
  distance_lines(width, label, out);
  out.bytes = static_cast<std::uint32_t>(bytes.size());
  out.own_bytes = true;
}

// A far call or jump made a near one (to the label's line, after push cs for a call) in as many
// bytes as it had: cs overrides, which the processor ignores on a near transfer, make up the
// difference.
void same_length_near_form(std::uint8_t near_opcode, std::size_t bytes, std::string_view label,
                           TransferLines& out) {
  std::uint8_t head[16];
  std::size_t n = 0;
  while (n + 3 < bytes && n + 1 < sizeof head) head[n++] = 0x2E;
  head[n++] = near_opcode;
  bytes_form({head, n}, out.line[0]);
  distance_lines(2, label, out);
  out.bytes = static_cast<std::uint32_t>(bytes);
}

}  // namespace

void labelled_transfer(std::string_view text, std::span<const std::uint8_t> bytes, MasmMode mode,
                       const TransferReach& reach, TransferLines& out) {
  const EncodedInstruction e = encoded_instruction(bytes);
  const auto length = static_cast<std::uint8_t>(bytes.size());
  const std::size_t blank = text.find(' ');
  const std::string_view mnemonic = text.substr(0, blank);
  const std::string_view label = text.substr(text.find_first_not_of(' ', blank));
  const bool reaches = reach.ahead_in_piece || (reach.behind && reach.back_bytes <= short_reach_back);
  const std::uint8_t op = e.opcode;
  const disasm::Transfer transfer = e.facts->transfer;

  // The code's own bytes, where MASM would write the text otherwise: a jump lands inside them;
  // a prefix, which MASM leaves out; a near distance to a label behind that a short one reaches,
  // which MASM would shorten.
  const std::size_t width = e.distance_bytes(length);
  const bool prefixed = e.opcode_at > (e.two_byte ? 1 : 0);
  // back_bytes counts from the end of a two-byte form.
  const bool in_short_reach_back = reach.behind && reach.back_bytes + length <= short_reach_back + 2;
  // E9h and 0Fh 80h-8Fh, which a short form may replace; a call has none.
  const bool near_jump = transfer == disasm::Transfer::jump || transfer == disasm::Transfer::conditional;
  const bool shortened = near_jump && reach.behind && reach.back_bytes <= short_reach_back;
  if (reach.original_distance && width != 0) {
    // A short form reaches, so "short" keeps it in both passes; a near call MASM writes as it
    // was; any other goes as its bytes (a label later in the file may stand behind it).
    if (width == 1 && !reach.jumped_into && !prefixed) {
      if (transfer == disasm::Transfer::jump || (transfer == disasm::Transfer::conditional && mode.i386)) {
        short_line(out, mnemonic, label);
      } else {
        one_line(out, text, 2);
      }
      return;
    }
    if (width == 2 && transfer == disasm::Transfer::call && !reach.jumped_into && !prefixed && !e.operand32) {
      one_line(out, text, 3);
      return;
    }
    exact_lines(bytes, width, label, out);
    return;
  }
  if (width == 2 && (reach.jumped_into || prefixed || shortened)) {
    exact_lines(bytes, width, label, out);
    return;
  }
  if (width == 1 && (reach.jumped_into || prefixed) && (reach.ahead_in_piece || in_short_reach_back)) {
    exact_lines(bytes, width, label, out);
    return;
  }

  if (e.two_byte || e.operand32 || e.address32) {
    // Near conditional jumps come only with .386, after which MASM picks short or near itself;
    // a prefixed transfer keeps its text.
    one_line(out, text, length > 4 ? length : 4);
    return;
  }
  if (transfer == disasm::Transfer::conditional) {
    if (reaches) {
      // After .386 MASM would give a jump to a label further on its four-byte form.
      if (mode.i386 && reach.ahead_in_piece) {
        short_line(out, mnemonic, label);
      } else {
        one_line(out, text, 2);
      }
      return;
    }
    if (mode.i386) {
      one_line(out, text, 4);
      return;
    }
    // Out of reach: the opposite condition jumps over a near jump to the label.
    put(out.line[0], condition_names[(op & 0x0F) ^ 1], "$+5");
    put(out.line[1], "jmp", "near ptr ");
    out.line[1].append(label);
    out.count = 2;
    out.bytes = 5;
    return;
  }
  if (transfer == disasm::Transfer::loop) {
    if (reaches) {
      one_line(out, text, 2);
      return;
    }
    // loop, loope, loopne and jcxz have no near form: they jump to a near jump to the label,
    // which the fall-through path skips.
    put(out.line[0], mnemonic, "$+4");
    put(out.line[1], "jmp", "short $+5");
    put(out.line[2], "jmp", "near ptr ");
    out.line[2].append(label);
    out.count = 3;
    out.bytes = 7;
    return;
  }
  if (transfer == disasm::Transfer::jump && width == 1 && reach.ahead_in_piece) {
    // The short form the bytes had: MASM would keep three bytes for a jump to a label further
    // on, and the code would grow past the reach of the short jumps around it.
    short_line(out, mnemonic, label);
    return;
  }
  if (transfer == disasm::Transfer::far_jump && reach.keep_length) {
    same_length_near_form(0xE9, length, label, out);
    return;
  }
  if (mnemonic == "jmp") {
    one_line(out, text, reach.behind && reach.back_bytes <= short_reach_back ? 2 : 3);
    return;
  }
  // Calls, near or far, become near calls; a far one after push cs (one byte, which the caller
  // writes).
  if (transfer == disasm::Transfer::far_call && reach.keep_length) {
    same_length_near_form(0xE8, length - 1u, label, out);
    return;
  }
  one_line(out, text, 3);
}

}  // namespace ripper
