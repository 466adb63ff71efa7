// The FCB calls on files as a whole: open (0Fh), close (10h), find (11h, 12h), delete (13h),
// create (16h), rename (17h), file size (23h), set random record (24h) and parse name (29h).
// They answer in AL: 00h done, FFh not. FCB names lie in the current directory.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <vector>

#include "machine/dos/directory_search.h"
#include "machine/dos/fcb_file.h"
#include "machine/dos/fcb_parse.h"
#include "machine/dos/file_layer.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

namespace {

constexpr std::uint16_t directory_entry_bytes = 32;
// A found entry as an FCB search leaves it in the DTA: the drive byte, then the directory entry.
namespace entry {
inline constexpr std::uint16_t attributes = 0x0C;
inline constexpr std::uint16_t time = 0x17;
inline constexpr std::uint16_t date = 0x19;
inline constexpr std::uint16_t size = 0x1D;
}  // namespace entry

Result answer(Registers& regs, bool done) {
  regs.set_al(done ? fcb::ok : fcb::failed);
  return Result::ok();
}

Fcb fcb_at_ds_dx(Dos& dos, const Registers& regs) { return Fcb(dos.memory(), {regs.ds, regs.dx()}); }

// What an open or create leaves in the FCB: the file's facts and the number that finds it again.
void fill_opened(Dos& dos, Fcb& f, const SearchKey& key, const EntryInfo& info) {
  f.set_byte(fcb::drive, drive_c_number + 1);
  f.set_word(fcb::current_block, 0);
  f.set_word(fcb::record_size, fcb::default_record_bytes);
  f.set_dword(fcb::file_size, info.size_bytes);
  f.set_word(fcb::date, info.stamp.date);
  f.set_word(fcb::time, info.stamp.time);
  f.set_word(fcb::open_number, dos.drive().search_number(key));
  f.set_byte(fcb::open_mark, fcb::open_marker);
}

Result open(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const auto key = fcb_file_key(dos, f);
  if (!key || !fcb_on_drive_c(f)) return answer(regs, false);
  const auto located = locate_key(dos.drive(), *key);
  if (!located.ok() || located->kind != EntryKind::file) return answer(regs, false);
  const auto info = entry_info(located->path);
  if (!info.ok()) return answer(regs, false);
  fill_opened(dos, f, *key, *info);
  return answer(regs, true);
}

Result close(Dos& dos, Registers& regs) {
  const Fcb f = fcb_at_ds_dx(dos, regs);
  return answer(regs, fcb_file(dos, f).has_value());
}

Result create(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const auto key = fcb_file_key(dos, f);
  if (!key || !fcb_on_drive_c(f)) return answer(regs, false);
  if ((f.attributes() & (attribute::directory | attribute::volume)) != 0) return answer(regs, false);
  const auto located = locate_key(dos.drive(), *key);
  if (!located.ok() || located->kind == EntryKind::directory) return answer(regs, false);
  if (located->kind == EntryKind::file ? !host_writable(located->path) : !host_writable(located->folder))
    return answer(regs, false);
  const auto host = open_host(located->path, Access::read_write, Creation::create_or_truncate);
  if (!host.ok()) return answer(regs, false);
  if ((f.attributes() & attribute::read_only) != 0) set_read_only(located->path, true);
  const auto info = entry_info(host->fd());
  if (!info.ok()) return answer(regs, false);
  fill_opened(dos, f, *key, *info);
  return answer(regs, true);
}

// The files of the current directory that an FCB's pattern matches, taken all at once so that
// what the call does to them cannot change what it finds.
std::vector<FoundEntry> matching_files(Dos& dos, const Fcb& f) {
  std::vector<FoundEntry> files;
  if (!fcb_on_drive_c(f)) return files;
  const auto current = dos.drive().current_directory();
  const auto folder = dos.drive().folder_of(current);
  if (!folder.ok()) return files;
  const std::uint8_t attributes = f.attributes() & static_cast<std::uint8_t>(~attribute::directory);
  std::optional<FcbName> after;
  while (auto found = next_entry(dos.drive(), *folder, current, f.name(), attributes, after)) {
    after = found->name;
    files.push_back(std::move(*found));
  }
  return files;
}

Result delete_files(Dos& dos, Registers& regs) {
  bool any = false;
  for (const FoundEntry& file : matching_files(dos, fcb_at_ds_dx(dos, regs))) {
    if (!host_writable(file.path) || !host_writable(file.path.parent_path())) continue;
    if (::unlink(file.path.c_str()) == 0) any = true;
  }
  return answer(regs, any);
}

// 17h's new name: where it has ?, the old name's character stays.
FcbName renamed(const FcbName& old_name, const FcbName& pattern) {
  FcbName out = pattern;
  for (std::size_t i = 0; i < out.size(); ++i)
    if (out[i] == '?') out[i] = old_name[i];
  return out;
}

Result rename(Dos& dos, Registers& regs) {
  const Fcb f = fcb_at_ds_dx(dos, regs);
  const auto files = matching_files(dos, f);
  if (files.empty()) return answer(regs, false);
  const FcbName pattern = f.name(fcb::rename_name);
  for (const FoundEntry& file : files) {
    const FcbName new_name = renamed(file.name, pattern);
    const auto valid = to_fcb_name(from_fcb_name(new_name));
    if (!valid || *valid != new_name) return answer(regs, false);
    SearchKey key{{dos.drive().current_directory().begin(), dos.drive().current_directory().end()}, new_name};
    const auto target = locate_key(dos.drive(), key);
    // As DOS does, the first name that is taken ends the call.
    if (!target.ok() || target->kind != EntryKind::missing) return answer(regs, false);
    if (!host_writable(target->folder)) return answer(regs, false);
    if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, target->path.c_str(), RENAME_NOREPLACE) != 0)
      return answer(regs, false);
  }
  return answer(regs, true);
}

Result file_size(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const auto located = fcb_file(dos, f);
  if (!located) return answer(regs, false);
  const auto info = entry_info(located->path);
  if (!info.ok()) return answer(regs, false);
  const std::uint32_t record = f.record_bytes();
  f.set_random_record(static_cast<std::uint32_t>((std::uint64_t{info->size_bytes} + record - 1) / record));
  return answer(regs, true);
}

Result set_random_record(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  f.set_random_record(f.sequential_record());
  return Result::ok();
}

// A found entry into the DTA as DOS writes it for an FCB search: the drive and the 32-byte
// directory entry, behind an extended FCB's header when the search had one.
void write_found(Dos& dos, const Fcb& f, const FoundEntry& found) {
  platform::Memory& m = dos.memory();
  platform::FarAddress at = dos.dta();
  const auto put8 = [&](std::uint16_t offset, std::uint8_t value) { m.write8(offset_by(at, offset).linear(), value); };
  const auto put16 = [&](std::uint16_t offset, std::uint16_t value) {
    put8(offset, static_cast<std::uint8_t>(value));
    put8(static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
  };
  if (f.extended()) {
    put8(0, fcb::extended_flag);
    for (std::uint16_t i = 1; i < fcb::extended_attribute; ++i) put8(i, 0);
    put8(fcb::extended_attribute, found.info.attributes);
    at = offset_by(at, fcb::extended_header);
  }
  put8(fcb::drive, drive_c_number + 1);
  for (std::uint16_t i = 0; i < directory_entry_bytes; ++i) put8(static_cast<std::uint16_t>(1 + i), 0);
  for (std::uint16_t i = 0; i < found.name.size(); ++i)
    put8(static_cast<std::uint16_t>(fcb::name + i), static_cast<std::uint8_t>(found.name[i]));
  put8(entry::attributes, found.info.attributes);
  put16(entry::time, found.info.stamp.time);
  put16(entry::date, found.info.stamp.date);
  put16(entry::size, static_cast<std::uint16_t>(found.info.size_bytes));
  put16(static_cast<std::uint16_t>(entry::size + 2), static_cast<std::uint16_t>(found.info.size_bytes >> 16));
}

Result search_step(Dos& dos, Registers& regs, Fcb& f, std::uint16_t number, const std::optional<FcbName>& after) {
  const SearchKey* key = dos.drive().search_key(number);
  const auto folder = key ? dos.drive().folder_of(key->directory) : OrError<std::filesystem::path>(DosError::path_not_found);
  if (!folder.ok()) return answer(regs, false);
  const std::uint8_t attributes = f.byte(fcb::search_attributes);
  const auto found = next_entry(dos.drive(), *folder, key->directory, key->pattern, attributes, after);
  if (!found) return answer(regs, false);
  f.set_name(fcb::search_last_name, found->name);
  f.set_word(fcb::search_number, number);
  f.set_byte(fcb::search_found_any, 1);
  write_found(dos, f, *found);
  return answer(regs, true);
}

Result find_first(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  if (!fcb_on_drive_c(f)) return answer(regs, false);
  const auto current = dos.drive().current_directory();
  const SearchKey key{{current.begin(), current.end()}, f.name()};
  f.set_byte(fcb::search_attributes, f.attributes());
  return search_step(dos, regs, f, dos.drive().search_number(key), std::nullopt);
}

Result find_next(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  std::optional<FcbName> after;
  if (f.byte(fcb::search_found_any) != 0) after = f.name(fcb::search_last_name);
  return search_step(dos, regs, f, f.word(fcb::search_number), after);
}

Result parse_name(Dos& dos, Registers& regs) {
  platform::Memory& m = dos.memory();
  const std::string text = m.read_string({regs.ds, regs.si()}, max_name_bytes);
  // Plain bytes at ES:DI: 29h fills the drive and name of a normal FCB whatever lies there.
  const platform::FarAddress out{regs.es, regs.di()};
  FcbFields fields;
  fields.drive = m.read8(out);
  for (std::uint16_t i = 0; i < fields.name.size(); ++i)
    fields.name[i] = static_cast<char>(m.read8(offset_by(out, static_cast<std::uint16_t>(fcb::name + i))));
  const ParsedFcbName parsed = parse_fcb_name(text, regs.al(), fields);
  m.write8(out.linear(), fields.drive);
  for (std::uint16_t i = 0; i < fields.name.size(); ++i)
    m.write8(offset_by(out, static_cast<std::uint16_t>(fcb::name + i)).linear(), static_cast<std::uint8_t>(fields.name[i]));
  regs.set_si(static_cast<std::uint16_t>(regs.si() + parsed.consumed_bytes));
  regs.set_al(parsed.result);
  return Result::ok();
}

}  // namespace

void add_fcb_functions(FunctionTable& table) {
  table[0x0F] = open;
  table[0x10] = close;
  table[0x11] = find_first;
  table[0x12] = find_next;
  table[0x13] = delete_files;
  table[0x16] = create;
  table[0x17] = rename;
  table[0x23] = file_size;
  table[0x24] = set_random_record;
  table[0x29] = parse_name;
  add_fcb_record_functions(table);
}

}  // namespace machine::dos
