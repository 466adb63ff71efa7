#pragma once
// The whole-program rip: a program's bytes and a record of a run of it become one MASM source in
// the program's own layout (ORG 100h for a .COM, its segments for an .EXE). What ran is code; what static flow reaches from
// it (both sides of a conditional jump, the targets of jumps and calls) is code too, and said so;
// every other byte is data. Every direct transfer, every indirect target the run took and every
// direct address into the program becomes a label, so the source still works when moved.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ripper/exe_layout.h"

namespace ripper {

struct ProgramRun {
  std::string name;                 // shown in the file's header
  std::vector<std::uint8_t> bytes;  // the program as loaded, from offset `origin` on
  std::uint16_t origin = 0x100;
  // An .EXE program's segments; its bytes are the load module as the file holds it (before the
  // loader relocates it), offsets count from the module's first byte and `origin` is 0.
  std::optional<ExeLayout> exe;
  std::set<std::uint16_t> executed;  // offsets where an instruction began during the run
  // Indirect transfers the run took from inside the program to inside it: site, target.
  std::set<std::pair<std::uint16_t, std::uint16_t>> indirect;
  // Empty when the program ended; else what it was doing when the run ended ("still running",
  // "waiting for a key"): code it would have run later is written as data.
  std::string unfinished;
};

// What the file's header and the screen say of a run that ended before the program did.
std::string unfinished_note(const std::string& unfinished);

struct ProgramRipReport {
  std::uint32_t code_bytes = 0;    // executed instructions
  std::uint32_t static_bytes = 0;  // instructions only reached statically (counted in code too)
  std::uint32_t data_bytes = 0;    // not code, and named by a reference or after a data label
  std::uint32_t unknown_bytes = 0; // not code and nothing refers to them
  std::uint32_t labels = 0;
  // Where a number that may name a place in the program stays a number, by offset: instructions
  // whose reference cannot carry a label (written as bytes, or in a form without one) or whose
  // number inside the program was judged a constant; and words in data that hold the address
  // of code or of a label but were not found to be pointers.
  std::vector<std::uint16_t> numeric;
  std::vector<std::uint16_t> numeric_data;
  // The report as one line; a list of places longer than `shown_places` shows that many and
  // how many more.
  std::string line(std::size_t shown_places = SIZE_MAX) const;
};

// The source text (DOS line ends), its last line the report as a comment.
std::string rip_program(const ProgramRun& run, ProgramRipReport& report);

}  // namespace ripper
