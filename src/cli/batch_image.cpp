#include "cli/batch_image.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/host_file.h"
#include "console/hex_entry.h"
#include "memtools/memory_range.h"

namespace cli {

std::optional<std::uint16_t> parse_hex_word(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  for (const char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
  return console::parse_hex(text);
}

std::optional<platform::FarAddress> parse_far_address(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto segment = parse_hex_word(text.substr(0, colon));
  const auto offset = parse_hex_word(text.substr(colon + 1));
  if (!segment || !offset) return std::nullopt;
  return platform::FarAddress{*segment, *offset};
}

std::optional<std::uint32_t> parse_count(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    if (digit >= base) return std::nullopt;
    value = value * base + digit;
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<BatchArgs> parse_batch_args(int argc, char** argv,
                                          std::initializer_list<const char*> value_options,
                                          std::string& error) {
  BatchArgs args;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.size() > 2 && word.compare(0, 2, "--") == 0) {
      bool known = false;
      for (const char* name : value_options) known = known || word == name;
      if (!known) {
        error = "unknown option " + word;
        return std::nullopt;
      }
      if (i + 1 >= argc) {
        error = word + " needs a value";
        return std::nullopt;
      }
      args.options[word] = argv[++i];
    } else {
      args.positional.push_back(word);
    }
  }
  return args;
}

bool load_image(const std::string& path, platform::FarAddress at, platform::Memory& memory,
                std::string& error) {
  const std::uint64_t start = at.linear();
  HostFile image;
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

std::optional<LoadedImage> open_batch_image(int argc, char** argv,
                                            std::initializer_list<const char*> value_options,
                                            const char* usage) {
  const char* command = argc > 0 ? argv[0] : "batch";
  std::string error;
  auto args = parse_batch_args(argc, argv, value_options, error);
  if (!args) {
    batch_error(command, error + "\nusage: " + usage);
    return std::nullopt;
  }
  if (args->positional.size() != 1) {
    batch_error(command, std::string(args->positional.empty() ? "no IMAGE given"
                                                              : "more than one IMAGE given") +
                             "\nusage: " + usage);
    return std::nullopt;
  }
  platform::FarAddress load{};
  if (args->has("--load")) {
    const auto parsed = address_option(command, *args, "--load");
    if (!parsed) return std::nullopt;
    load = *parsed;
  }
  auto memory = std::make_unique<platform::Memory>();
  if (!load_image(args->positional[0], load, *memory, error)) {
    batch_error(command, error);
    return std::nullopt;
  }
  return LoadedImage{std::move(*args), std::move(memory)};
}

std::optional<platform::FarAddress> address_option(const char* command, const BatchArgs& args,
                                                  const std::string& name) {
  const std::string& text = args.options.at(name);
  const auto address = parse_far_address(text);
  if (!address)
    batch_error(command, name + " wants SEG:OFF, 1 to 4 hex digits each, not \"" + text + "\"");
  return address;
}

std::optional<std::uint16_t> offset_option(const char* command, const BatchArgs& args,
                                           const std::string& name) {
  const std::string& text = args.options.at(name);
  const auto offset = parse_hex_word(text);
  if (!offset) batch_error(command, name + " wants OFF, 1 to 4 hex digits, not \"" + text + "\"");
  return offset;
}

bool refuse_beyond_memory(const char* command, const BatchArgs& args, const std::string& name,
                          platform::FarAddress at, std::uint32_t length) {
  if (!memtools::beyond_memory(at.segment, at.offset, length)) return false;
  char where[10];
  std::snprintf(where, sizeof where, "%04X:%04X", at.segment, at.offset);
  // A default count is named as if it had been given.
  const std::string given = args.has(name) ? args.options.at(name) : std::to_string(length);
  batch_error(command, name + " " + given + " from " + where +
                           " ends past FFFF:FFFF, the end of memory");
  return true;
}

int batch_error(const char* command, const std::string& message) {
  std::fprintf(stderr, "memsnatcher %s: %s\n", command, message.c_str());
  return batch_error_status;
}

}  // namespace cli
