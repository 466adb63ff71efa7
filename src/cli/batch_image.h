#pragma once
// What every batch subcommand shares: its command line (an IMAGE and --name value options),
// the tool's own way of reading hexadecimal fields, and the memory image that it works on.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/memory.h"

namespace cli {

// Exit status of a batch command that was given a bad command line, an unreadable image or a
// bad address.
inline constexpr int batch_error_status = 2;

// As the tool's own fields read it: leading blanks, one optional sign, an optional 0x, digits
// up to the first other character (none gives 0), and the low 16 bits.
std::uint16_t parse_hex_field(std::string_view text);

// SEG:OFF, both parts read as hex fields; nothing without the colon.
std::optional<machine::FarAddress> parse_far_address(std::string_view text);

// A count: decimal, or hexadecimal after 0x; nothing unless the whole text is one number.
std::optional<std::uint32_t> parse_count(std::string_view text);

struct BatchArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // by name, "--at" -> "1000:0100"

  bool has(const std::string& name) const { return options.count(name) != 0; }
};

// Reads argv[1..] (argv[0] is the subcommand): words starting with "--" must be one of
// `value_options` and take the next word as their value; all else is positional.
std::optional<BatchArgs> parse_batch_args(int argc, char** argv,
                                          std::initializer_list<const char*> value_options,
                                          std::string& error);

// Places the bytes of the file at `path` at `at` in `memory`; false with a message in `error`
// when the file cannot be read or does not fit below the end of memory.
bool load_image(const std::string& path, machine::FarAddress at, machine::Memory& memory,
                std::string& error);

// The image, --load (default 0000:0000) and the memory they make: shared by every batch command.
// Returns nullopt after printing the message, so the caller exits with batch_error_status.
struct LoadedImage {
  BatchArgs args;
  std::unique_ptr<machine::Memory> memory;
};
std::optional<LoadedImage> open_batch_image(int argc, char** argv,
                                            std::initializer_list<const char*> value_options,
                                            const char* usage);

// Prints "memsnatcher COMMAND: MESSAGE" on standard error and returns batch_error_status.
int batch_error(const char* command, const std::string& message);

}  // namespace cli
