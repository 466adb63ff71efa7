#include "cli/batch_disasm.h"

#include <cstdio>

#include "cli/batch_image.h"
#include "console/stream_console.h"
#include "disasm/disasm.h"
#include "memtools/memory_range.h"

namespace cli {
namespace {

constexpr const char* usage = "memsnatcher disasm IMAGE [--load SEG:OFF] --at SEG:OFF [--count N]";
constexpr std::uint32_t default_count = 16;  // one page of the code view

}  // namespace

int batch_disasm(int argc, char** argv) {
  auto image = open_batch_image(argc, argv, {"--load", "--at", "--count"}, usage);
  if (!image) return batch_error_status;
  BatchArgs& args = image->args;
  if (!args.has("--at")) return batch_error("disasm", std::string("--at is needed\nusage: ") + usage);
  const auto at = address_option("disasm", args, "--at");
  if (!at) return batch_error_status;
  std::uint32_t count = default_count;
  if (args.has("--count")) {
    const auto parsed = parse_count(args.options["--count"]);
    if (!parsed || *parsed > 0xFFFF)
      return batch_error("disasm", "--count wants a number from 0 to 65535, not " +
                                       args.options["--count"]);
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
