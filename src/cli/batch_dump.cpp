#include "cli/batch_dump.h"

#include <cstdio>
#include <string>

#include "cli/batch_image.h"
#include "cli/batch_output.h"
#include "memtools/dump_lines.h"

namespace cli {

namespace {
constexpr const char* usage = "memsnatcher dump IMAGE [--load SEG:OFF] --at SEG:OFF --length N";
// Without a four-digit field to type it in, the length may cover a whole segment.
constexpr std::uint32_t max_length = 0x10000;
}  // namespace

int batch_dump(int argc, char** argv) {
  auto image = open_batch_image(argc, argv, {"--load", "--at", "--length"}, usage);
  if (!image) return batch_error_status;
  BatchArgs& args = image->args;
  if (!args.has("--at") || !args.has("--length"))
    return batch_error("dump", std::string("--at and --length are needed\nusage: ") + usage);
  const auto at = address_option("dump", args, "--at");
  if (!at) return batch_error_status;
  const auto length = parse_count(args.options["--length"]);
  if (!length || *length > max_length)
    return batch_error("dump", "--length wants a number from 0 to 65536, not " +
                                   args.options["--length"]);
  if (refuse_beyond_memory("dump", args, "--length", *at, *length)) return batch_error_status;

  console::StreamConsole out = standard_output_console();
  // As the view: the dump stays inside its segment and goes on at offset 0000h.
  memtools::print_dump_lines(out, *image->memory, *at, *length, {});
  std::fflush(stdout);
  return 0;
}

}  // namespace cli
