#pragma once
#include "cli/command_line.h"

namespace cli {

// memsnatcher rip IMAGE [--load SEG:OFF] --at SEG:OFF --end OFF -o FILE: the assembler file the
// tool writes for the same range, and its progress messages on standard error. argv[0] is "rip".
// Returns the exit status: 0, or 2 for a bad command line, an image that cannot be read, a range
// that cannot be ripped or a file that cannot be written.
int batch_rip(int argc, char** argv);
extern const CommandTable rip_command;

}  // namespace cli
