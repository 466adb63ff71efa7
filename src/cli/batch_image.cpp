/*
 * Turns the text of a batch command line into addresses, counts and a filled memory image, and
 * prints the complaint when a word cannot be used. open_batch_image leads: it reads the words by
 * the command's table, reads --load through address_option, then has load_image put the file into
 * new memory. The parse functions stay silent and return nothing on bad text; the option functions
 * around them call batch_error, so a bad value gets one message.
 */
#include "cli/batch_image.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cli/host_file.h"
#include "console/hex_number.h"
#include "memtools/memory_range.h"

namespace cli {

std::optional<std::uint16_t> parse_hex_word(std::string_view text) {
  const console::HexNumber n = console::read_hex(text);
  // The end test refuses trailing text: in "12G" reading stops at 2 while the size is 3. With at
  // most four digits the value fits 16 bits, so the cast below loses nothing.
  if (n.digits == 0 || n.digits > 4 || n.end != text.size()) return std::nullopt;
  return static_cast<std::uint16_t>(n.value);
}

std::optional<platform::FarAddress> parse_far_address(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto segment = parse_hex_word(text.substr(0, colon));
  // A second colon lands in this part and is refused there, as in 1:2:3.
  const auto offset = parse_hex_word(text.substr(colon + 1));
  if (!segment || !offset) return std::nullopt;
  return platform::FarAddress{*segment, *offset};
}

std::optional<std::uint32_t> parse_count(std::string_view text) {
  // A bare "0x" fails the size test and is refused at its x by the decimal loop.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const console::HexNumber n = console::read_hex(text, 2);
    if (n.end != text.size() || !n.fits) return std::nullopt;
    return n.value;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so the value is at most FFFFFFFFh before the next multiplication
    // and 64 bits cannot overflow: 4294967295 passes, 4294967296 does not.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

bool load_image(const std::string& path, platform::FarAddress at, platform::Memory& memory,
                std::string& error) {
  const std::uint64_t start = at.linear();
  HostFile image;
  // The limit is the room left above the start: at 1000:0000 that is 110000h - 10000h = 100000h
  // bytes.
  if (!read_host_file(path, platform::memory_bytes - start, image, error)) return false;
  if (image.larger) {
    char where[10];
    std::snprintf(where, sizeof where, "%04X:%04X", at.segment, at.offset);
    error = path + " does not fit in memory at " + where;
    return false;
  }
  if (!image.bytes.empty()) std::memcpy(memory.data() + start, image.bytes.data(), image.bytes.size());
  return true;
}

std::optional<LoadedImage> open_batch_image(const CommandTable& table, int argc, char** argv, int& status) {
  const std::string command(table.command);
  auto args = read_command_line(table, argc, argv, status);
  if (!args) return std::nullopt;
  // Set ahead for the failing returns below, and cleared once the image is in place.
  status = batch_error_status;
  platform::FarAddress load{};
  if (args->has("--load")) {
    const auto parsed = address_option(command.c_str(), *args, "--load");
    if (!parsed) return std::nullopt;
    load = *parsed;
  }
  auto memory = std::make_unique<platform::Memory>();
  std::string error;
  if (!load_image(args->at("IMAGE"), load, *memory, error)) {
    batch_error(command.c_str(), error);
    return std::nullopt;
  }
  status = 0;
  return LoadedImage{std::move(*args), std::move(memory)};
}

std::optional<platform::FarAddress> address_option(const char* command, const CommandWords& args,
                                                  const std::string& name) {
  const std::string& text = args.at(name);
  const auto address = parse_far_address(text);
  if (!address)
    batch_error(command, name + " wants SEG:OFF, 1 to 4 hex digits each, not \"" + text + "\"");
  return address;
}

std::optional<std::uint16_t> offset_option(const char* command, const CommandWords& args,
                                           const std::string& name) {
  const std::string& text = args.at(name);
  const auto offset = parse_hex_word(text);
  if (!offset) batch_error(command, name + " wants OFF, 1 to 4 hex digits, not \"" + text + "\"");
  return offset;
}

// The message quotes a given count as typed, so 0x200 stays 0x200, while a default is shown in
// decimal.
bool refuse_beyond_memory(const char* command, const CommandWords& args, const std::string& name,
                          platform::FarAddress at, std::uint32_t length) {
  if (!memtools::beyond_memory(at.segment, at.offset, length)) return false;
  char where[10];
  std::snprintf(where, sizeof where, "%04X:%04X", at.segment, at.offset);
  // A default count is named as if it had been given.
  const std::string given = args.has(name) ? args.at(name) : std::to_string(length);
  batch_error(command, name + " " + given + " from " + where +
                           " ends past FFFF:FFFF, the end of memory");
  return true;
}

int batch_error(const char* command, const std::string& message) {
  std::fprintf(stderr, "memsnatcher %s: %s\n", command, message.c_str());
  return batch_error_status;
}

}  // namespace cli
