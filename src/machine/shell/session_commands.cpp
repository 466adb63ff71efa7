// CLS, VER, ECHO, SET, PATH, EXIT and MEM.
#include <cstdio>
#include <map>

#include "machine/dos/dos.h"
#include "machine/shell/commands.h"

namespace machine::shell {

namespace {

constexpr std::uint8_t video_interrupt = 0x10;
constexpr std::uint8_t normal_attribute = 0x07;

}  // namespace

void cls_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  // Through the BIOS, as COMMAND does: scroll the whole page blank, then home the cursor.
  Registers get_mode;
  get_mode.set_ax(0x0F00);
  const Registers mode = dos.interrupt(video_interrupt, get_mode);
  const std::uint8_t columns = mode.ah() != 0 ? mode.ah() : 80;
  Registers scroll;
  scroll.set_ax(0x0600);
  scroll.set_bh(normal_attribute);
  scroll.set_cx(0);
  scroll.set_dh(24);
  scroll.set_dl(static_cast<std::uint8_t>(columns - 1));
  dos.interrupt(video_interrupt, scroll);
  Registers home;
  home.set_ax(0x0200);
  home.set_bh(mode.bh());
  home.set_dx(0);
  dos.interrupt(video_interrupt, home);
  context.shell.suppress_blank_line();
}

void ver_command(CommandContext& context) {
  char text[64];
  std::snprintf(text, sizeof text, "\nmemsnatcher DOS version %u.%02u\n", dos::Dos::version_major, dos::Dos::version_minor);
  context.dos.print(text);
}

void echo_command(CommandContext& context) {
  std::string_view text = context.tail;
  const std::string word = upper(trim_leading(text));
  if (word.empty()) {
    context.dos.print(context.shell.echo() ? "ECHO is on\n" : "ECHO is off\n");
    return;
  }
  if (word == "ON" || word == "OFF") {
    context.shell.set_echo(word == "ON");
    return;
  }
  // The character right after ECHO only separates ("ECHO." prints an empty line).
  text.remove_prefix(1);
  context.dos.print(std::string(text) + "\n");
}

void set_command(CommandContext& context) {
  const std::string_view text = trim_leading(context.tail);
  if (text.empty()) {
    for (const std::string& s : context.shell.environment()) context.dos.print(s + "\n");
    return;
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    context.dos.print("Syntax error\n");
    return;
  }
  if (!context.shell.set_variable(text.substr(0, equals), text.substr(equals + 1)))
    context.dos.print("Out of environment space\n");
}

void path_command(CommandContext& context) {
  std::string_view text = trim_leading(context.tail);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) {
    const auto path = context.shell.variable("PATH");
    context.dos.print(path && !path->empty() ? "PATH=" + *path + "\n" : std::string("No Path\n"));
    return;
  }
  // "PATH ;" clears the search path; any other text becomes it, in capitals as DOS keeps names.
  if (!context.shell.set_variable("PATH", text == ";" ? std::string() : upper(text)))
    context.dos.print("Out of environment space\n");
}

void exit_command(CommandContext& context) { context.shell.request_exit(); }

void mem_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  dos::Arena& arena = context.shell.dos().arena();
  // Every block by owner: a program's name stands in the header of its PSP's own block.
  struct Owner {
    std::uint32_t bytes = 0;
    std::string name;
  };
  std::map<std::uint16_t, Owner> owners;
  std::uint32_t free_bytes = 0;
  std::vector<dos::Mcb> blocks;
  const DosError walked = arena.walk([&](const dos::Mcb& mcb) { blocks.push_back(mcb); });
  bool after_free = false;
  for (const dos::Mcb& mcb : blocks) {
    const std::uint32_t bytes = std::uint32_t{mcb.size_paragraphs} * 16;
    if (mcb.free()) {
      // Free neighbours are one block to the next allocation, the header between them included.
      free_bytes += bytes + (after_free ? 16 : 0);
      after_free = true;
      continue;
    }
    after_free = false;
    Owner& owner = owners[mcb.owner];
    owner.bytes += bytes;
    if (mcb.block() == mcb.owner) owner.name = mcb.name;
  }
  dos.print("\nProgram   Segment     Bytes\n--------  -------  --------\n");
  for (const auto& [segment, owner] : owners) {
    char line[64];
    const std::string name = segment == dos::Arena::owner_dos ? "DOS" : (owner.name.empty() ? "?" : owner.name);
    std::snprintf(line, sizeof line, "%-8s   %04X   %8u\n", name.c_str(), segment, owner.bytes);
    dos.print(line);
  }
  char summary[96];
  std::snprintf(summary, sizeof summary, "\n%8u bytes free\n%8u largest free block\n", free_bytes,
                std::uint32_t{arena.largest_free()} * 16);
  dos.print(summary);
  if (walked != DosError::none) dos.print("Memory control blocks damaged\n");
}

}  // namespace machine::shell
