#pragma once
// A scratch folder for drive tests: the drive lies in <tmp>/drive, with <tmp>/outside beside it
// holding what no DOS name may reach.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dos_files_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "msn-drive-XXXXXX").string();
    base_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(drive());
    std::filesystem::create_directories(outside());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::permissions(drive(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(base_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::filesystem::path drive() const { return base_ / "drive"; }
  std::filesystem::path outside() const { return base_ / "outside"; }

  // Writes a file under the drive (or anywhere, for an absolute path).
  void write(const std::filesystem::path& name, const std::string& bytes) const {
    const auto path = name.is_absolute() ? name : drive() / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string read(const std::filesystem::path& name) const {
    std::ifstream in(name.is_absolute() ? name : drive() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::filesystem::path& name) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(drive() / name, ec));
  }

 private:
  std::filesystem::path base_;
};

}  // namespace dos_files_test
