/*
 * Searches a memory image for a byte pattern and prints the hits on standard output. The words of
 * the command line are all checked before the image is loaded, so a bad address, length or pattern
 * is reported without reading the image. The exit status then tells a hit from a miss.
 */
#include "cli/batch_find.h"

#include <cstdio>
#include <string>

#include "cli/batch_image.h"
#include "cli/batch_output.h"
#include "memtools/find_hits.h"
#include "memtools/search_pattern.h"

namespace cli {

namespace {
// Every offset of the segment once.
constexpr std::uint32_t max_length = 0x10000;
constexpr int not_found_status = 1;

constexpr CommandOption options[] = {
    image_word,
    {"PATTERN", "", "hex bytes and 'quoted text' with commas between them: 41,42,'abc',0D", true},
    load_option,
    {"--at", "SEG:OFF", "the first place a hit may start", true},
    {"--length", "N", "how many places to try, one byte apart, 0 to 65536", true},
};
}  // namespace

const CommandTable find_command{
    "find", "memsnatcher find IMAGE [--load SEG:OFF] --at SEG:OFF --length N PATTERN", options};

int batch_find(int argc, char** argv) {
  int status = 0;
  // When no words come back, status already holds the exit status to return.
  const auto args = read_command_line(find_command, argc, argv, status);
  if (!args) return status;

  // Stays value-initialised when --load is absent, and load_image gets it as it is.
  platform::FarAddress load{};
  if (args->has("--load")) {
    const auto parsed = address_option("find", *args, "--load");
    if (!parsed) return batch_error_status;
    load = *parsed;
  }
  const auto at = address_option("find", *args, "--at");
  if (!at) return batch_error_status;
  const auto length = parse_count(args->at("--length"));
  // The length counts starting places, not bytes: with --length 1, 'abc' can still match at --at
  // although its last two bytes lie beyond that place.
  if (!length || *length > max_length)
    return batch_error("find", "--length wants a number from 0 to 65536, not " + args->at("--length"));

  const memtools::SearchPattern pattern = memtools::read_pattern(args->at("PATTERN"));
  // Refused rather than searched for in part, since hits on a shortened pattern need not hold all
  // that was typed.
  if (pattern.too_long)
    return batch_error("find", "PATTERN is longer than " +
                                   std::to_string(memtools::SearchPattern::max_bytes) + " bytes");
  if (pattern.length == 0)
    return batch_error("find", "PATTERN gives no bytes to search for; write " +
                                   std::string(memtools::pattern_syntax));

  platform::Memory memory;
  std::string error;
  if (!load_image(args->at("IMAGE"), load, memory, error)) return batch_error("find", error);

  console::StreamConsole out = standard_output_console();
  const std::uint32_t hits = memtools::print_hits(out, memory, at->segment, at->offset, *length, pattern);
  std::fflush(stdout);
  // As grep answers: 0 with hits, 1 without, 2 for an error.
  return hits != 0 ? 0 : not_found_status;
}

}  // namespace cli
