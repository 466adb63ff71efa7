#pragma once
// What the targets that drive a whole PC share: a scratch folder holding drive C: and, beside it,
// files the machine must never reach; and typing slice by slice (key_runs.h).
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "key_runs.h"

namespace fuzz {

namespace fs = std::filesystem;
using test_support::answer;
using test_support::run_slices;

inline std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void write_host_file(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// base/drive is drive C:; base/outside holds a file and the drive links to it (a file and a
// folder link), so a DOS path that follows a link out is seen. Everything under base but the
// drive is fingerprinted: name, size, time and bytes.
class ScratchDrive {
 public:
  explicit ScratchDrive(std::string_view tag) {
    std::string pattern = (fs::temp_directory_path() / ("msn-fuzz-" + std::string(tag) + "-XXXXXX")).string();
    require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    base_ = pattern;
    fs::create_directories(base_ / "outside");
    write_host_file(base_ / "outside" / "SECRET.TXT", "not the machine's\r\n");
  }
  ~ScratchDrive() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  fs::path drive() const { return base_ / "drive"; }

  // An empty drive with the links out; the outside as it was made.
  void reset() {
    std::error_code ec;
    fs::remove_all(drive(), ec);
    fs::create_directories(drive());
    fs::create_directory_symlink("../outside", drive() / "OUT", ec);
    fs::create_symlink("../outside/SECRET.TXT", drive() / "LINK.TXT", ec);
    outside_ = fingerprint();
  }

  // Nothing outside the drive folder was made, changed or removed since reset().
  bool outside_untouched() const { return fingerprint() == outside_; }

 private:
  std::map<std::string, std::string> fingerprint() const {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const fs::path& p = it->path();
      if (p == drive()) {
        it.disable_recursion_pending();
        continue;
      }
      std::string facts;
      if (it->is_regular_file(ec)) {
        facts = std::to_string(it->file_size(ec)) + ":" +
                std::to_string(it->last_write_time(ec).time_since_epoch().count()) + ":" + read_host_file(p);
      }
      seen[p.string()] = facts;
    }
    return seen;
  }

  fs::path base_;
  std::map<std::string, std::string> outside_;
};

}  // namespace fuzz
