/*
 * Leads from an FCB to its host file in two steps: a search key of directory and name, then the
 * place the drive finds for it. The number left by an open gives the key first; the FCB's name in
 * the current directory is the fallback.
 */
#include "machine/dos/fcb_file.h"

namespace machine::dos {

bool fcb_on_drive_c(const Fcb& f) {
  const std::uint8_t drive = f.byte(fcb::drive);
  return drive == 0 || drive == drive_c_number + 1;
}

std::optional<SearchKey> fcb_file_key(Dos& dos, const Fcb& f) {
  const FcbName name = f.name();
  // The name must survive the trip through text and back unchanged, or it gives no key.
  const auto valid = to_fcb_name(from_fcb_name(name));
  if (!valid || *valid != name) return std::nullopt;
  SearchKey key;
  const auto current = dos.drive().current_directory();
  key.directory.assign(current.begin(), current.end());
  key.pattern = name;
  return key;
}

OrError<Located> locate_key(const Drive& drive, const SearchKey& key) {
  DosPath path;
  path.components = key.directory;
  path.components.push_back(from_fcb_name(key.pattern));
  return drive.locate(path);
}

std::optional<Located> fcb_file(Dos& dos, const Fcb& f) {
  std::optional<SearchKey> key;
  if (f.byte(fcb::open_mark) == fcb::open_marker) {
    // When the drive returns no key for the number, the name decides below.
    if (const SearchKey* known = dos.drive().search_key(f.word(fcb::open_number))) key = *known;
  }
  if (!key) key = fcb_file_key(dos, f);
  if (!key || !fcb_on_drive_c(f)) return std::nullopt;
  auto located = locate_key(dos.drive(), *key);
  if (!located.ok() || located->kind != EntryKind::file) return std::nullopt;
  return std::move(*located);
}

}  // namespace machine::dos
