#pragma once
#include "cli/command_line.h"

namespace cli {

// memsnatcher find IMAGE [--load SEG:OFF] --at SEG:OFF --length N PATTERN: searches N
// candidates (up to 65536, a whole segment) from SEG:OFF for PATTERN, read as the search string
// of the tool, and prints for each hit the five lines of the hit view, without pausing, on
// standard output. argv[0] is "find". Returns the exit status.
int batch_find(int argc, char** argv);
extern const CommandTable find_command;

}  // namespace cli
