#include "cli/batch_dump.h"

#include <cstdio>
#include <string>

#include "cli/batch_image.h"
#include "cli/batch_output.h"
#include "memtools/dump_lines.h"

namespace cli {

namespace {
// Without a four-digit field to type it in, the length may cover a whole segment.
constexpr std::uint32_t max_length = 0x10000;

constexpr CommandOption options[] = {
    image_word,
    load_option,
    {"--at", "SEG:OFF", "the first byte", true},
    {"--length", "N", "how many bytes, 0 to 65536", true},
};
}  // namespace

const CommandTable dump_command{"dump", "memsnatcher dump IMAGE [--load SEG:OFF] --at SEG:OFF --length N",
                                options};

int batch_dump(int argc, char** argv) {
  int status = 0;
  auto image = open_batch_image(dump_command, argc, argv, status);
  if (!image) return status;
  const CommandWords& args = image->args;
  const auto at = address_option("dump", args, "--at");
  if (!at) return batch_error_status;
  const auto length = parse_count(args.at("--length"));
  if (!length || *length > max_length)
    return batch_error("dump", "--length wants a number from 0 to 65536, not " + args.at("--length"));
  if (refuse_beyond_memory("dump", args, "--length", *at, *length)) return batch_error_status;

  console::StreamConsole out = standard_output_console();
  // As the view: the dump stays inside its segment and goes on at offset 0000h.
  memtools::print_dump_lines(out, *image->memory, *at, *length, {});
  std::fflush(stdout);
  return 0;
}

}  // namespace cli
