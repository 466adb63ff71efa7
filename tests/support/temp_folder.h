#pragma once
// A folder of its own under the system's temporary folder, made fresh (mkdtemp) and removed with
// everything in it when the test is done, even what a test made unreadable or unwritable.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

class TempFolder {
 public:
  // `tag` names the folder (msn-TAG-XXXXXX), so a leftover one says which test made it.
  explicit TempFolder(std::string_view tag = "test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("msn-" + std::string(tag) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
  }
  // A folder of exactly that name inside another: for tests that need names beside each other
  // (a drive and the folder next to it that no DOS name may reach).
  TempFolder(const TempFolder& parent, std::string_view name) : path_(parent.path() / name) {
    if (!std::filesystem::create_directory(path_)) throw std::runtime_error("cannot make " + path_.string());
  }
  ~TempFolder() {
    std::error_code ec;
    allow_removal(path_);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A name inside the folder; an absolute path stays as it is.
  std::filesystem::path operator/(const std::filesystem::path& name) const {
    return name.is_absolute() ? name : path_ / name;
  }

  // Writes a file (making the folders on its way).
  void write(const std::filesystem::path& name, std::string_view bytes) const {
    const std::filesystem::path file = *this / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void write(const std::filesystem::path& name, const std::vector<std::uint8_t>& bytes) const {
    write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // The file's bytes; empty when there is no such file.
  std::string read(const std::filesystem::path& name) const {
    std::ifstream in(*this / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Whether the name is there, a dangling link included.
  bool exists(const std::filesystem::path& name) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name, ec));
  }

 private:
  // Gives the owner back every right on the folders below, which remove_all needs.
  static void allow_removal(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && !it->is_symlink(ec)) allow_removal(it->path());
  }

  std::filesystem::path path_;
};

}  // namespace test_support
