#pragma once
// What every batch subcommand shares: the words of its command line that name the image, the
// way its addresses and counts are read, and the memory image that it works on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "platform/memory.h"

namespace cli {

// Exit status of a batch command that was given a bad command line, an unreadable image or a
// bad address.
inline constexpr int batch_error_status = usage_status;

// The words of every command on an image.
inline constexpr CommandOption image_word{
    "IMAGE", "", "the image: a file of bytes, placed at --load in otherwise zero memory", true};
inline constexpr CommandOption load_option{"--load", "SEG:OFF",
                                           "where the image's first byte lies (default 0000:0000)"};

// One to four hexadecimal digits and nothing else, as SEG and OFF are written on the command
// line; nothing for any other text, so a mistyped address is refused rather than half read.
std::optional<std::uint16_t> parse_hex_word(std::string_view text);

// SEG:OFF, each part one to four hex digits; nothing for any other text.
std::optional<platform::FarAddress> parse_far_address(std::string_view text);

// A count: decimal, or hexadecimal after 0x; nothing unless the whole text is one number.
std::optional<std::uint32_t> parse_count(std::string_view text);

// Places the bytes of the file at `path` at `at` in `memory`; false with a message in `error`
// when the file cannot be read or does not fit below the end of memory.
bool load_image(const std::string& path, platform::FarAddress at, platform::Memory& memory,
                std::string& error);

// The command line read by `table`, and the memory that its IMAGE and --load make. Nothing,
// with the exit status in `status`, after --help or a message.
struct LoadedImage {
  CommandWords args;
  std::unique_ptr<platform::Memory> memory;
};
std::optional<LoadedImage> open_batch_image(const CommandTable& table, int argc, char** argv, int& status);

// The value of option `name` (which must be given) read as SEG:OFF, or nullopt after printing
// a message naming the option and its text.
std::optional<platform::FarAddress> address_option(const char* command, const CommandWords& args,
                                                  const std::string& name);

// The value of option `name` read as OFF, one to four hex digits, or nullopt after the message.
std::optional<std::uint16_t> offset_option(const char* command, const CommandWords& args,
                                           const std::string& name);

// Refuses a stretch of `length` (given as option `name`, or its default) from `at` that runs past FFFF:FFFF:
// true after printing the message, so the caller exits with batch_error_status.
bool refuse_beyond_memory(const char* command, const CommandWords& args, const std::string& name,
                          platform::FarAddress at, std::uint32_t length);

// Prints "memsnatcher COMMAND: MESSAGE" on standard error and returns batch_error_status.
int batch_error(const char* command, const std::string& message);

}  // namespace cli
