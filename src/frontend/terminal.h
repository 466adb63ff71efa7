#pragma once
// The interactive machine in the host terminal: runs the machine, shows its text page, and types
// the host's keys into it. F12 is the hotkey (Ctrl + right Shift), F11 writes a memory snapshot
// into the drive folder, Ctrl+] leaves. While the tool's pop-up is open, the status line shows
// the registers of the program it interrupted.
#include <filesystem>

#include "machine/interrupted_program.h"
#include "machine/machine.h"

namespace frontend {

// Runs a booted machine until the user leaves, the machine stops, or a signal ends the run. The
// terminal is given back in every case. Returns the exit status: 0, 1 when there is no terminal
// or the machine failed, 128 + n after signal n (SIGINT, SIGTERM, SIGHUP); a terminal that goes
// away (the end of input) is a hangup too. A fatal signal (SIGSEGV, SIGBUS, SIGABRT, SIGFPE,
// SIGILL) gives the terminal back and then kills the process as it would have without.
int run_interactive(machine::Machine& machine, const std::filesystem::path& drive,
                    const machine::InterruptedProgramQuery& interrupted);

}  // namespace frontend
