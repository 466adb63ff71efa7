#pragma once
// Reading a whole host file named on the command line (a memory image, a key script), with a
// message that names the file and what is wrong with it: missing, a folder, unreadable, too big.
#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct HostFile {
  std::vector<char> bytes;
  bool larger = false;  // the file goes on past the `limit_bytes` that were read
};

// Reads at most `limit_bytes` of `path`; false with a message in `error` when it cannot be read.
bool read_host_file(const std::string& path, std::size_t limit_bytes, HostFile& file,
                    std::string& error);

}  // namespace cli
