#pragma once
// The lines of a jump, loop or call whose operand is a label. MASM chooses the encoding of such
// a line itself, and the choice decides whether the file assembles: a conditional jump, a loop or
// jcxz reaches only 127 bytes, and in the file its label may stand in another piece of code.
// The ripper keeps an estimate of where each line lands (never below where MASM puts it), and
// writes a transfer that could not reach as a short jump over a near one. Where MASM would give
// a transfer that reaches another length, or other bytes where a jump lands inside them, the
// line is its own opcode as data with the label's distance worked out by MASM ("db 0E9h" and
// "dw Label0003-$-2"): the label stays a name and the bytes stay the code's.
#include <cstdint>
#include <span>
#include <string_view>

#include "ripper/encoded_instruction.h"
#include "ripper/line_text.h"

namespace ripper {

// How the file's header set MASM up.
struct MasmMode {
  bool i386 = false;  // after .386: conditional jumps have a near form MASM picks when needed
};

struct TransferReach {
  // The label is defined further on, within the reach of a short form: the output pass's dry
  // runs settle which labels further on each short form reaches in the file.
  bool ahead_in_piece = false;
  // The label is already defined, this many bytes back from the end of a two-byte form here.
  bool behind = false;
  std::uint32_t back_bytes = 0;
  // A jump lands inside this transfer: its bytes must come out as they were.
  bool jumped_into = false;
  // A far call or jump keeps its length in its near form: a jump into other code whose bytes
  // hold a distance over it counts on that.
  bool keep_length = false;
  // The label stands at the distance the bytes hold (pieces pinned at their own offsets): the
  // bytes' own form is the one to write, whatever MASM would pick in either pass.
  bool original_distance = false;
};

// Up to three lines; `bytes` is the most code MASM makes of them.
struct TransferLines {
  LineText line[3];
  std::uint8_t count = 0;
  std::uint32_t bytes = 0;
  bool own_bytes = false;  // the code's bytes as they were, distance and all
};

// `text` is the instruction's text with the label in place; `bytes` the instruction in memory.
void labelled_transfer(std::string_view text, std::span<const std::uint8_t> bytes, MasmMode mode,
                       const TransferReach& reach, TransferLines& out);

}  // namespace ripper
