#pragma once
// The standard handles of one command pointed at files for the time it runs (< > >>), and the
// files on the drive through which a pipe's commands pass their output on, as DOS pipes do.
#include <cstdint>
#include <optional>
#include <string>

#include "machine/shell/command_line.h"
#include "machine/shell/guest_dos.h"

namespace machine::shell {

// The prompt's own handles, kept while a command runs with others.
struct Redirection {
  std::optional<std::uint16_t> saved_input;
  std::optional<std::uint16_t> saved_output;
};

// False (and a message) when a file cannot be opened or made; what was redirected stays so
// until restore().
bool redirect(GuestDos& dos, const CommandLine& line, Redirection& saved);
void restore(GuestDos& dos, Redirection& saved);

// A new empty file in the root of the drive that no other pipe uses (pipes of a COMMAND.COM that a
// program in a pipe started among them); nothing when the drive takes no file.
std::optional<std::string> make_pipe_file(GuestDos& dos);

void print_error(GuestDos& dos, std::string_view message);

}  // namespace machine::shell
