/*
 * Turns the name a program hands to exec into the program's bytes and its full DOS name. The drive
 * is asked first, so a file found there wins over a built-in of the same name. A built-in steps in
 * when the name cannot be located, is missing or leads to something other than a file.
 */
#include "machine/dos/program_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "machine/dos/dos.h"
#include "machine/dos/drive.h"

namespace machine::dos {

namespace {

// A built-in is named by its last component: "MEMSNAT", "memsnat.com", "C:\MEMSNAT.COM".
std::optional<ProgramFile> builtin(const Dos& dos, const DosPath& path) {
  if (path.components.empty() || path.wildcards) return std::nullopt;
  const std::string& last = path.components.back();
  const std::size_t dot = last.find('.');
  // Without a dot `dot` is npos, and substr then takes the whole name.
  const std::string base = last.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : last.substr(dot + 1);
  if (!extension.empty() && extension != "COM") return std::nullopt;
  const auto image = dos.builtin_program(base);
  if (!image) return std::nullopt;
  return ProgramFile{"C:\\" + base + ".COM", {image->begin(), image->end()}};
}

}  // namespace

OrError<ProgramFile> read_program_file(Dos& dos, std::string_view dos_name) {
  const auto located = dos.drive().locate(dos_name);
  if (!located.ok()) {
    const DosPath path = normalise(dos_name, dos.drive().current_directory());
    if (auto b = builtin(dos, path)) return std::move(*b);
    return located.error();
  }
  // A directory named like a built-in does not hide it; without such a built-in it gives
  // access_denied.
  if (located->kind != EntryKind::file) {
    if (auto b = builtin(dos, located->dos)) return std::move(*b);
    return located->kind == EntryKind::missing ? DosError::file_not_found : DosError::access_denied;
  }
  std::error_code error;
  const auto size = std::filesystem::file_size(located->path, error);
  if (error) return DosError::access_denied;
  // Checked before the read, so an oversized file is turned down without loading it.
  if (size > max_program_bytes) return DosError::not_enough_memory;
  std::ifstream in(located->path, std::ios::binary);
  if (!in) return DosError::access_denied;
  ProgramFile file;
  file.full_name = "C:" + located->dos.text();
  file.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return file;
}

}  // namespace machine::dos
