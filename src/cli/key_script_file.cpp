#include "cli/key_script_file.h"

#include "cli/host_file.h"

namespace cli {
namespace {

// A script longer than this is a wrong file named, not a session.
constexpr std::size_t max_script_bytes = 16 * 1024 * 1024;

}  // namespace

std::optional<std::string> read_key_script(const std::string& value, std::string& problem) {
  if (value.empty() || value[0] != '@') return value;
  HostFile file;
  if (!read_host_file(value.substr(1), max_script_bytes, file, problem)) {
    problem = "the key script: " + problem;
    return std::nullopt;
  }
  if (file.larger) {
    problem = "the key script " + value.substr(1) + " is larger than 16 MiB";
    return std::nullopt;
  }
  std::string script(file.bytes.begin(), file.bytes.end());
  while (!script.empty() && (script.back() == '\n' || script.back() == '\r')) script.pop_back();
  return script;
}

}  // namespace cli
