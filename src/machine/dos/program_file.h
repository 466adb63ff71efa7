#pragma once
// Finding what exec is asked to run: a file of drive C:, or, where the drive has no file of that
// name, one of the built-in programs (MEMSNAT and the other images assembled into the machine),
// which a program reaches by its bare name with or without .COM, from any directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/or_error.h"

namespace machine::dos {

class Dos;

struct ProgramFile {
  std::string full_name;              // "C:\DIR\NAME.EXE", as the child's environment ends
  std::vector<std::uint8_t> bytes;
};

// The biggest program file exec reads: all of conventional memory.
inline constexpr std::size_t max_program_bytes = 0xA0000;

OrError<ProgramFile> read_program_file(Dos& dos, std::string_view dos_name);

}  // namespace machine::dos
