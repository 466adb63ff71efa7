#pragma once
// The built-in commands, one function each, grouped by topic; commands.cpp holds the table.
#include "machine/shell/shell.h"

namespace machine::shell {

// files: file_commands.cpp
void dir_command(CommandContext& context);
void type_command(CommandContext& context);
void del_command(CommandContext& context);
void ren_command(CommandContext& context);
void copy_command(CommandContext& context);
// directories: directory_commands.cpp
void cd_command(CommandContext& context);
void md_command(CommandContext& context);
void rd_command(CommandContext& context);
// the session: session_commands.cpp
void cls_command(CommandContext& context);
void ver_command(CommandContext& context);
void echo_command(CommandContext& context);
void set_command(CommandContext& context);
void path_command(CommandContext& context);
void exit_command(CommandContext& context);
void mem_command(CommandContext& context);
// batch files: batch_commands.cpp
void rem_command(CommandContext& context);
void pause_command(CommandContext& context);
void goto_command(CommandContext& context);
void shift_command(CommandContext& context);
void if_command(CommandContext& context);
void for_command(CommandContext& context);
void call_command(CommandContext& context);

// Shared by the commands: the text of a DOS error as the prompt words it.
std::string_view error_text(DosError error);
// The directory part of a name, with its separator ("SUB\", "C:", ""), for names that a search found.
std::string directory_part(std::string_view name);

}  // namespace machine::shell
