#pragma once
#include "cli/command_line.h"

namespace cli {

// memsnatcher dump IMAGE [--load SEG:OFF] --at SEG:OFF --length N: the hex dump view's lines for
// N bytes (up to 65536, a whole segment), without paging, on standard output. argv[0] is "dump".
// Returns the exit status.
int batch_dump(int argc, char** argv);
extern const CommandTable dump_command;

}  // namespace cli
