#include "cli/batch_image.h"

#include <cstdio>
#include <cstring>

#include "cli/host_file.h"

namespace cli {

std::uint16_t parse_hex_field(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  std::uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    value = (value << 4 | static_cast<std::uint32_t>(digit)) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(negative ? 0u - value : value);
}

std::optional<machine::FarAddress> parse_far_address(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return machine::FarAddress{parse_hex_field(text.substr(0, colon)),
                             parse_hex_field(text.substr(colon + 1))};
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

bool load_image(const std::string& path, machine::FarAddress at, machine::Memory& memory,
                std::string& error) {
  const std::uint64_t start = at.linear();
  HostFile image;
  if (!read_host_file(path, machine::memory_bytes - start, image, error)) return false;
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
  machine::FarAddress load{};
  if (args->has("--load")) {
    const auto parsed = parse_far_address(args->options["--load"]);
    if (!parsed) {
      batch_error(command, "--load wants SEG:OFF, not " + args->options["--load"]);
      return std::nullopt;
    }
    load = *parsed;
  }
  auto memory = std::make_unique<machine::Memory>();
  if (!load_image(args->positional[0], load, *memory, error)) {
    batch_error(command, error);
    return std::nullopt;
  }
  return LoadedImage{std::move(*args), std::move(memory)};
}

int batch_error(const char* command, const std::string& message) {
  std::fprintf(stderr, "memsnatcher %s: %s\n", command, message.c_str());
  return batch_error_status;
}

}  // namespace cli
