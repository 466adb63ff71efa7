#pragma once
// What every batch subcommand shares: its command line (an IMAGE and --name value options),
// the way its addresses and counts are read, and the memory image that it works on.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"

namespace cli {

// Exit status of a batch command that was given a bad command line, an unreadable image or a
// bad address.
inline constexpr int batch_error_status = 2;

// One to four hexadecimal digits and nothing else, as SEG and OFF are written on the command
// line; nothing for any other text, so a mistyped address is refused rather than half read.
std::optional<std::uint16_t> parse_hex_word(std::string_view text);

// SEG:OFF, each part one to four hex digits; nothing for any other text.
std::optional<platform::FarAddress> parse_far_address(std::string_view text);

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
bool load_image(const std::string& path, platform::FarAddress at, platform::Memory& memory,
                std::string& error);

// The image, --load (default 0000:0000) and the memory they make: shared by every batch command.
// Returns nullopt after printing the message, so the caller exits with batch_error_status.
struct LoadedImage {
  BatchArgs args;
  std::unique_ptr<platform::Memory> memory;
};
std::optional<LoadedImage> open_batch_image(int argc, char** argv,
                                            std::initializer_list<const char*> value_options,
                                            const char* usage);

// The value of option `name` (which must be given) read as SEG:OFF, or nullopt after printing
// a message naming the option and its text.
std::optional<platform::FarAddress> address_option(const char* command, const BatchArgs& args,
                                                  const std::string& name);

// The value of option `name` read as OFF, one to four hex digits, or nullopt after the message.
std::optional<std::uint16_t> offset_option(const char* command, const BatchArgs& args,
                                           const std::string& name);

// Refuses a stretch of `length` (given as option `name`, or its default) from `at` that runs past FFFF:FFFF:
// true after printing the message, so the caller exits with batch_error_status.
bool refuse_beyond_memory(const char* command, const BatchArgs& args, const std::string& name,
                          platform::FarAddress at, std::uint32_t length);

// Prints "memsnatcher COMMAND: MESSAGE" on standard error and returns batch_error_status.
int batch_error(const char* command, const std::string& message);

}  // namespace cli
