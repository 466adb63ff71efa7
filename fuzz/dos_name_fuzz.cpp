// DOS names on drive C: for any name a program may pass: made absolute they hold only 8.3
// components, and wherever the drive maps them the host path lies inside the drive folder, even
// with links in the folder that lead out of it, to a sibling folder whose name starts alike,
// nowhere, or round in a loop.
//
// Input: names separated by zero bytes (DOS reads a name up to its zero). Each is made absolute,
// located, listed where it is a folder, and made the current directory where DOS allows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "machine/dos/dos_name.h"
#include "machine/dos/drive.h"

namespace {

namespace fs = std::filesystem;
namespace dos = machine::dos;

constexpr int max_names = 8;

// A scratch drive, made once per run and removed when the run ends:
//   drive/  DEMO.COM  Sub/File.txt  Sub/Deeper/  LongFileName.txt  IN -> Sub
//           OUT -> ../outside  SECRET.TXT -> ../outside/secret.txt  UP -> ..  SIB -> ../drive2
//           LOOP -> LOOP  GHOST.TXT -> ../outside/ghost.txt (which does not exist)
//   outside/secret.txt   drive2/OTHER.TXT
struct ScratchDrive {
  fs::path base;
  fs::path root;
  std::unique_ptr<dos::Drive> drive;

  ScratchDrive() {
    std::string pattern = (fs::temp_directory_path() / "msn-fuzz-drive-XXXXXX").string();
    fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a scratch folder can be made");
    base = pattern;
    root = base / "drive";
    fs::create_directories(root / "Sub" / "Deeper");
    fs::create_directories(base / "outside");
    fs::create_directories(base / "drive2");
    for (const fs::path& file : {root / "DEMO.COM", root / "Sub" / "File.txt", root / "LongFileName.txt",
                                 base / "outside" / "secret.txt", base / "drive2" / "OTHER.TXT"})
      std::ofstream(file) << "x";
    fs::create_directory_symlink("Sub", root / "IN");
    fs::create_directory_symlink("../outside", root / "OUT");
    fs::create_symlink("../outside/secret.txt", root / "SECRET.TXT");
    fs::create_directory_symlink("..", root / "UP");
    fs::create_directory_symlink("../drive2", root / "SIB");
    fs::create_symlink("LOOP", root / "LOOP");
    fs::create_symlink("../outside/ghost.txt", root / "GHOST.TXT");
    root = fs::canonical(root);
    drive = std::make_unique<dos::Drive>(root);
  }
  ~ScratchDrive() {
    std::error_code ec;
    fs::remove_all(base, ec);
  }
};

ScratchDrive& scratch() {
  static ScratchDrive made;
  return made;
}

bool within(const fs::path& root, const fs::path& resolved) {
  auto r = root.begin();
  for (auto p = resolved.begin(); r != root.end(); ++r, ++p)
    if (p == resolved.end() || *p != *r) return false;
  return true;
}

// Where the host lands with a path: its folder as the host resolves it lies in the drive, and its
// last part is one plain name there. A link in that last place is never followed (the file layer
// opens with O_NOFOLLOW, and mkdir, rename and unlink act on the link itself); anything else that
// exists there must resolve inside too.
bool maps_inside(const fs::path& root, const fs::path& path) {
  std::error_code ec;
  if (fs::canonical(path, ec) == root && !ec) return true;
  const fs::path folder = fs::canonical(path.parent_path(), ec);
  if (ec || !within(root, folder)) return false;
  const fs::path leaf = path.filename();
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.string().find('/') != std::string::npos) return false;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::exists(status) || fs::is_symlink(status)) return true;
  const fs::path resolved = fs::canonical(path, ec);
  return !ec && within(root, resolved);
}

void check_fcb_form(std::string_view name) {
  for (const bool wildcards : {false, true}) {
    const auto fcb = dos::to_fcb_name(name, wildcards);
    if (!fcb) continue;
    const auto again = dos::to_fcb_name(dos::from_fcb_name(*fcb), wildcards);
    fuzz::require(again && *again == *fcb, "the 11-byte form reads back as itself");
    if (!wildcards) fuzz::require(!dos::has_wildcards(*fcb), "no wildcards without asking for them");
  }
}

void check_name(ScratchDrive& s, std::string_view name) {
  check_fcb_form(name);
  const dos::DosPath path = dos::normalise(name, s.drive->current_directory());
  if (path.ok() && path.device == dos::Device::none) {
    for (std::size_t i = 0; i < path.components.size(); ++i) {
      const std::string& c = path.components[i];
      fuzz::require(c != "." && c != "..", "no . or .. is left in an absolute name");
      const bool last = i + 1 == path.components.size();
      fuzz::require(dos::to_fcb_name(c, last && path.wildcards).has_value(), "every component is 8.3");
    }
  }
  const auto located = s.drive->locate(name);
  if (located.ok() && located->kind != dos::EntryKind::device) {
    fuzz::require(maps_inside(s.root, located->folder), "the folder of a name is inside the drive");
    fuzz::require(maps_inside(s.root, located->path), "a name maps inside the drive");
    if (located->kind == dos::EntryKind::directory)
      for (const dos::HostEntry& entry : s.drive->list(located->path))
        fuzz::require(maps_inside(s.root, entry.path), "a listed entry is inside the drive");
  }
  if (s.drive->change_directory(name) == dos::DosError::none) {
    fuzz::require(s.drive->current_directory_text().size() <= dos::max_directory_bytes,
                  "the current directory fits 47h's buffer");
    const auto folder = s.drive->folder_of(s.drive->current_directory());
    fuzz::require(folder.ok() && maps_inside(s.root, *folder), "the current directory is inside the drive");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDrive& s = scratch();
  fuzz::require(s.drive->change_directory("\\") == dos::DosError::none, "the root is always there");
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n < max_names && !rest.empty(); ++n) {
    const std::size_t end = rest.find('\0');
    std::string_view name = rest.substr(0, end);
    if (name.size() > dos::max_name_bytes) name = name.substr(0, dos::max_name_bytes);
    check_name(s, name);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return 0;
}
