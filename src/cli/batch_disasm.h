#pragma once
#include "cli/command_line.h"

namespace cli {

// memsnatcher disasm IMAGE [--load SEG:OFF] --at SEG:OFF [--count N]: the code view's listing
// lines for N instructions (default 16; 0 lists nothing), without paging, on standard output.
// argv[0] is "disasm". Returns the exit status.
int batch_disasm(int argc, char** argv);
extern const CommandTable disasm_command;

}  // namespace cli
