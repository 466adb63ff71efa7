#pragma once
// Standard input and output of the current process: handles 0 and 1 of its PSP. On the console
// they are the keyboard and the screen; redirected (the command prompt's < and >, or 46h) they are
// files, and the character functions 01h-0Ch read and write those.
#include <cstdint>
#include <optional>
#include <string>

namespace machine::dos {

class Dos;

// A character, or none yet from the keyboard (the caller waits). A redirected input at its end
// gives Ctrl+Z, as a file's end reads on DOS.
std::optional<std::uint8_t> read_standard_input(Dos& dos);
bool standard_input_ready(Dos& dos);
// Handle 0 is the keyboard (not redirected, or closed).
bool standard_input_is_console(Dos& dos);
void flush_standard_input(Dos& dos);
// A whole line of at most `capacity` characters, CR not included: from the keyboard through the
// line editor (none yet: wait), or from a redirected input up to its CR.
std::optional<std::string> read_standard_line(Dos& dos, std::size_t capacity);
void write_standard_output(Dos& dos, std::uint8_t c);

}  // namespace machine::dos
