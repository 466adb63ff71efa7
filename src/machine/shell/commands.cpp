/*
 * Maps command words to the functions that run them, and holds two helpers the command files
 * share: the wording of DOS errors, and the directory part of a name.
 */
#include "machine/shell/commands.h"

#include <array>
#include <cctype>

namespace machine::shell {

namespace {

// The size has to match the rows: one row too many does not compile, and one too few leaves an
// entry at the end that no row fills.
constexpr std::array<Command, 27> commands{{
    {"CALL", call_command},
    {"CD", cd_command},
    {"CHDIR", cd_command},
    {"CLS", cls_command},
    {"COPY", copy_command},
    {"DEL", del_command},
    {"DIR", dir_command},
    {"ECHO", echo_command},
    {"ERASE", del_command},
    {"EXIT", exit_command},
    {"FOR", for_command},
    {"GOTO", goto_command},
    {"IF", if_command},
    {"MD", md_command},
    {"MEM", mem_command},
    {"MKDIR", md_command},
    {"PATH", path_command},
    {"PAUSE", pause_command},
    {"RD", rd_command},
    {"REM", rem_command},
    {"REN", ren_command},
    {"RENAME", ren_command},
    {"RMDIR", rd_command},
    {"SET", set_command},
    {"SHIFT", shift_command},
    {"TYPE", type_command},
    {"VER", ver_command},
}};

}  // namespace

// The comparison is exact, so the name must be in upper case, as parse_command_line leaves it. The
// pointer leads into the constant table and stays valid.
const Command* find_command(std::string_view name) {
  for (const Command& c : commands)
    if (c.name == name) return &c;
  return nullptr;
}

std::string_view error_text(DosError error) {
  switch (error) {
    case DosError::file_not_found: return "File not found";
    case DosError::path_not_found: return "Path not found";
    case DosError::too_many_open_files: return "Too many open files";
    case DosError::access_denied: return "Access denied";
    case DosError::invalid_handle: return "Invalid handle";
    case DosError::not_enough_memory: return "Insufficient memory";
    case DosError::invalid_drive: return "Invalid drive specification";
    case DosError::current_directory: return "Attempt to remove current directory";
    case DosError::no_more_files: return "File not found";
    case DosError::write_protected: return "Write protect error";
    case DosError::disk_full: return "Insufficient disk space";
    case DosError::file_exists: return "Duplicate file name or file not found";
    default: return "General failure";
  }
}

std::string directory_part(std::string_view name) {
  // A colon ends the directory part too: "C:A.TXT" gives "C:" and "SUB\A.TXT" gives "SUB\", so a
  // found name can be appended directly.
  const std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

}  // namespace machine::shell
