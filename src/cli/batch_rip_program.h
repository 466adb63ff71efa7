#pragma once
// memsnatcher rip-program: a .COM or .EXE program run in the machine with the execution record
// on (or a snapshot, its map and the program's block), written back as one source that rebuilds
// it.
#include "cli/command_line.h"

namespace cli {

int batch_rip_program(int argc, char** argv);
extern const CommandTable rip_program_command;

}  // namespace cli
