// CD, MD and RD.
#include "machine/shell/commands.h"

namespace machine::shell {

namespace {

std::optional<std::string> single_argument(CommandContext& context) {
  // Words after the first are ignored; nothing comes back when the tail holds only separators.
  const auto args = split_arguments(context.tail);
  if (args.empty()) return std::nullopt;
  return args.front();
}

}  // namespace

void cd_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto where = single_argument(context);
  if (!where) {
    // DOS gives the current directory without drive or leading backslash, so in the root, where it
    // is empty, this prints "C:\".
    dos.print("C:\\" + dos.current_directory() + "\n");
    return;
  }
  if (dos.change_directory(*where) != DosError::none) dos.print("Invalid directory\n");
}

void md_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto name = single_argument(context);
  if (!name) {
    dos.print("Required parameter missing\n");
    return;
  }
  // Whatever the DOS error is, the message is the same; error_text is not used for directories.
  if (dos.make_directory(*name) != DosError::none) dos.print("Unable to create directory\n");
}

void rd_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto name = single_argument(context);
  if (!name) {
    dos.print("Required parameter missing\n");
    return;
  }
  if (dos.remove_directory(*name) != DosError::none)
    dos.print("Invalid path, not directory,\nor directory not empty\n");
}

}  // namespace machine::shell
