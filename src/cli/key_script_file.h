#pragma once
// A key script named on the command line: the text itself, or @FILE for the text of a file.
#include <optional>
#include <string>

namespace cli {

// The script, with the line ends after its last line taken off when it came from a file;
// nothing, with `problem` saying why, when the file cannot be read.
std::optional<std::string> read_key_script(const std::string& value, std::string& problem);

}  // namespace cli
