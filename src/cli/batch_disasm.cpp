#include "cli/batch_disasm.h"

#include <cstdio>

#include "cli/batch_image.h"
#include "console/stream_console.h"
#include "disasm/disasm.h"
#include "memtools/memory_range.h"

namespace cli {
namespace {

constexpr std::uint32_t default_count = 16;  // one page of the code view

constexpr CommandOption options[] = {
    image_word,
    load_option,
    {"--at", "SEG:OFF", "the first instruction", true},
    {"--count", "N", "how many instructions to list (default 16)"},
};

}  // namespace

const CommandTable disasm_command{
    "disasm", "memsnatcher disasm IMAGE [--load SEG:OFF] --at SEG:OFF [--count N]", options};

int batch_disasm(int argc, char** argv) {
  int status = 0;
  auto image = open_batch_image(disasm_command, argc, argv, status);
  if (!image) return status;
  const CommandWords& args = image->args;
  const auto at = address_option("disasm", args, "--at");
  if (!at) return batch_error_status;
  std::uint32_t count = default_count;
  if (args.has("--count")) {
    const auto parsed = parse_count(args.at("--count"));
    if (!parsed || *parsed > 0xFFFF)
      return batch_error("disasm", "--count wants a number from 0 to 65535, not " + args.at("--count"));
    count = *parsed;
  }

  // As the code view: the count enters the address check as if it were bytes, and a stretch
  // that would cross the segment end starts from the normalised address.
  if (refuse_beyond_memory("disasm", args, "--count", *at, count)) return batch_error_status;
  const platform::FarAddress base = memtools::unwrapped_start(at->segment, at->offset, count);

  console::StreamConsole out(stdout);
  disasm::DisasmState state(*image->memory, &out);
  state.fetch_base = base;
  state.fetch_count = 0;
  state.disasm_ip = base.offset;
  state.disasm_quiet = 0;
  // Unlike the code view, which always shows its first line, a count of 0 lists nothing, as a
  // length of 0 dumps nothing.
  for (std::uint32_t lines = 0; lines < count; ++lines) {
    disasm::disasm_line(state);
    out.console_goto(1, out.console_cursor_y());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace cli
