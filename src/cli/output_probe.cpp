/*
 * Tries an output path by opening it to append, and on destruction removes a file it made unless
 * `keep` was called.
 */
#include "cli/output_probe.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace cli {

namespace fs = std::filesystem;

OutputProbe::OutputProbe(std::string path) : path_(std::move(path)) {
  std::error_code ignored;
  // Asked before fopen, because append mode creates a missing file.
  made_ = !fs::exists(path_, ignored);
  if (std::FILE* probe = std::fopen(path_.c_str(), "ab"); probe != nullptr) {
    std::fclose(probe);
    ok_ = true;
  } else {
    problem_ = "cannot create " + path_ + ": " + std::strerror(errno);
    made_ = false;
  }
}

OutputProbe::~OutputProbe() {
  std::error_code ignored;
  if (made_ && !kept_) fs::remove(path_, ignored);
}

}  // namespace cli
