/*
 * Rips one range of a memory image to an assembler file. The command line and image, the two
 * addresses, their order and the output path are checked in turn, and a failure returns before
 * ripping starts. The ripper then works through file services and a disassembly state built on the
 * loaded memory, with progress on standard error, and the exit status joins its result with the
 * services' file error.
 */
#include "cli/batch_rip.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli/batch_image.h"
#include "cli/host_file_services.h"
#include "cli/output_probe.h"
#include "console/stream_console.h"
#include "disasm/disasm_state.h"
#include "resident/rip_start.h"
#include "ripper/rip_driver.h"

namespace cli {
namespace {

constexpr CommandOption options[] = {
    image_word,
    load_option,
    {"--at", "SEG:OFF", "where the rip starts", true},
    {"--end", "OFF", "the offset in the same segment where the main range ends", true},
    {"-o", "FILE", "the assembler file to write", true},
};

}  // namespace

const CommandTable rip_command{"rip", "memsnatcher rip IMAGE [--load SEG:OFF] --at SEG:OFF --end OFF -o FILE",
                               options};

int batch_rip(int argc, char** argv) {
  int status = 0;
  auto image = open_batch_image(rip_command, argc, argv, status);
  if (!image) return status;
  const CommandWords& args = image->args;
  const std::string& output = args.at("-o");
  if (output.empty()) return usage_error(rip_command, "-o FILE is needed");
  const auto at = address_option("rip", args, "--at");
  if (!at) return batch_error_status;
  const auto end_offset = offset_option("rip", args, "--end");
  if (!end_offset) return batch_error_status;
  const std::uint16_t end = *end_offset;
  // Both offsets share one segment, so comparing them is enough; an equal end passes on to the
  // ripper.
  if (end < at->offset) {
    char message[80];
    std::snprintf(message, sizeof message,
                  "the end offset %04X lies below the start offset %04X: nothing ripped", end,
                  at->offset);
    return batch_error("rip", message);
  }

  OutputProbe probe(output);
  if (!probe.ok()) return batch_error("rip", probe.problem());
  probe.keep();  // the rip makes the file itself, and says when it could not

  HostFileServices services(*image->memory);
  console::StreamConsole progress(stderr);
  disasm::DisasmState state(*image->memory);
  const auto tables = std::make_unique<ripper::RipTables>();
  const ripper::RipResult result =
      ripper::rip_code({progress, services, state, *tables}, {at->segment, at->offset, end, output});
  resident::report_rip(progress, output, result);
  std::fflush(stderr);
  // A file error has its own message and decides the status before the result is looked at; 0 then
  // needs a file both created and complete.
  if (!services.file_error().empty()) return batch_error("rip", services.file_error());
  return result.created && result.complete ? 0 : batch_error_status;
}

}  // namespace cli
