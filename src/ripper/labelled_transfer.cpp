#include "ripper/labelled_transfer.h"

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

void one_line(TransferLines& out, std::string_view text, std::uint32_t bytes) {
  out.line[0].append(text);
  out.count = 1;
  out.bytes = bytes;
}

}  // namespace

void labelled_transfer(std::string_view text, const EncodedInstruction& e, std::uint8_t length,
                       MasmMode mode, const TransferReach& reach, TransferLines& out) {
  const std::size_t blank = text.find(' ');
  const std::string_view mnemonic = text.substr(0, blank);
  const std::string_view label = text.substr(text.find_first_not_of(' ', blank));
  const bool reaches = reach.ahead_in_piece || (reach.behind && reach.back_bytes <= short_reach_back);
  const std::uint8_t op = e.opcode;

  if (e.two_byte || e.operand32 || e.address32) {
    // Near conditional jumps come only with .386, after which MASM picks short or near itself;
    // a prefixed transfer keeps its text.
    one_line(out, text, length > 4 ? length : 4);
    return;
  }
  if (op >= 0x70 && op <= 0x7F) {
    if (reaches) {
      // After .386 MASM would give a jump to a label further on its four-byte form.
      if (mode.i386 && reach.ahead_in_piece) {
        put(out.line[0], mnemonic, "short ");
        out.line[0].append(label);
        out.count = 1;
        out.bytes = 2;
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
  if (op >= 0xE0 && op <= 0xE3) {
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
  if (op == 0xEB && reach.ahead_in_piece) {
    // The short form the bytes had: MASM would keep three bytes for a jump to a label further
    // on, and the code would grow past the reach of the short jumps around it.
    put(out.line[0], mnemonic, "short ");
    out.line[0].append(label);
    out.count = 1;
    out.bytes = 2;
    return;
  }
  if (mnemonic == "jmp") {
    one_line(out, text, reach.behind && reach.back_bytes <= short_reach_back ? 2 : 3);
    return;
  }
  // Calls, near or far, become near calls.
  one_line(out, text, 3);
}

}  // namespace ripper
