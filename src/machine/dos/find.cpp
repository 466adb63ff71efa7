// The disk transfer address (1Ah, 2Fh) and the handle-style directory search (4Eh, 4Fh), whose
// state and results lie in the DTA:
//   00h-14h  the search's state (below), which the program keeps and hands back for 4Fh
//   15h      attributes   16h time   18h date   1Ah size (dword)   1Eh name, "NAME.EXT", ASCIZ
#include "machine/dos/directory_search.h"
#include "machine/dos/file_layer.h"
#include "machine/dos/guest_text.h"

namespace machine::dos {

namespace {

namespace dta {
inline constexpr std::uint16_t drive = 0x00;       // 3 = C:, as DOS keeps it
inline constexpr std::uint16_t last_name = 0x01;   // 11 bytes: the entry found last
// The name's 11 bytes fill 01h to 0Bh, so this follows directly.
inline constexpr std::uint16_t search_attributes = 0x0C;
inline constexpr std::uint16_t search_number = 0x0D;  // word: folder and pattern (Drive::search_key)
inline constexpr std::uint16_t found_any = 0x0F;   // 1 once an entry was handed out
inline constexpr std::uint16_t state_bytes = 0x15;
inline constexpr std::uint16_t attributes = 0x15;
inline constexpr std::uint16_t time = 0x16;
inline constexpr std::uint16_t date = 0x18;
inline constexpr std::uint16_t size = 0x1A;
inline constexpr std::uint16_t name = 0x1E;
// Eight characters, a dot, three more and the closing zero.
inline constexpr std::uint16_t name_bytes = 13;
}  // namespace dta

// The state in unpacked form. An empty `last` means that nothing has been found yet and the search
// starts at the beginning.
struct SearchState {
  std::uint16_t number = 0;
  std::uint8_t attributes = 0;
  std::optional<FcbName> last;
};

void write_state(platform::Memory& m, platform::FarAddress at, const SearchState& state) {
  // Clearing first gives the bytes without a field, and the name of a search that has found
  // nothing, a known value. It ends at 14h, just short of the results.
  for (std::uint16_t i = 0; i < dta::state_bytes; ++i) m.write8(offset_by(at, i).linear(), 0);
  m.write8(offset_by(at, dta::drive).linear(), drive_c_number + 1);
  if (state.last)
    for (std::uint16_t i = 0; i < state.last->size(); ++i)
      m.write8(offset_by(at, static_cast<std::uint16_t>(dta::last_name + i)).linear(), static_cast<std::uint8_t>((*state.last)[i]));
  m.write8(offset_by(at, dta::search_attributes).linear(), state.attributes);
  m.write16(at.segment, static_cast<std::uint16_t>(at.offset + dta::search_number), state.number);
  m.write8(offset_by(at, dta::found_any).linear(), state.last ? 1 : 0);
}

SearchState read_state(const platform::Memory& m, platform::FarAddress at) {
  SearchState state;
  state.attributes = m.read8(offset_by(at, dta::search_attributes));
  state.number = m.read16(at.segment, static_cast<std::uint16_t>(at.offset + dta::search_number));
  // The flag decides whether the name counts, so eleven zero bytes are never taken for a real
  // entry. The drive byte is written for the program but not read back.
  if (m.read8(offset_by(at, dta::found_any)) != 0) {
    FcbName last;
    for (std::uint16_t i = 0; i < last.size(); ++i)
      last[i] = static_cast<char>(m.read8(offset_by(at, static_cast<std::uint16_t>(dta::last_name + i))));
    state.last = last;
  }
  return state;
}

void write_found(platform::Memory& m, platform::FarAddress at, const FoundEntry& found) {
  m.write8(offset_by(at, dta::attributes).linear(), found.info.attributes);
  m.write16(at.segment, static_cast<std::uint16_t>(at.offset + dta::time), found.info.stamp.time);
  m.write16(at.segment, static_cast<std::uint16_t>(at.offset + dta::date), found.info.stamp.date);
  // The size goes out as two words, the low one first: 12345h puts 2345h at 1Ah and 1 at 1Ch.
  m.write16(at.segment, static_cast<std::uint16_t>(at.offset + dta::size), static_cast<std::uint16_t>(found.info.size_bytes));
  m.write16(at.segment, static_cast<std::uint16_t>(at.offset + dta::size + 2),
            static_cast<std::uint16_t>(found.info.size_bytes >> 16));
  const std::string name = from_fcb_name(found.name);
  // All 13 bytes are written, padded with zeros, so a short name leaves no tail of a longer one
  // found before it.
  for (std::uint16_t i = 0; i < dta::name_bytes; ++i)
    m.write8(offset_by(at, static_cast<std::uint16_t>(dta::name + i)).linear(),
             i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// One step of a search: the next entry into the DTA, or no_more_files.
Result step(Dos& dos, SearchState state) {
  // The number comes from guest memory when 4Fh calls, so it may match no search. That ends the
  // search like an exhausted one.
  const SearchKey* key = dos.drive().search_key(state.number);
  if (key == nullptr) return Result::fail(DosError::no_more_files);
  // The folder is resolved again for each step, as it may have gone since the last one.
  const auto folder = dos.drive().folder_of(key->directory);
  if (!folder.ok()) return Result::fail(DosError::no_more_files);
  // The search resumes after a name, not at a place in an open host directory. A program can
  // therefore abandon a search, or run several with a DTA each, with nothing to close.
  const auto found = next_entry(dos.drive(), *folder, key->directory, key->pattern, state.attributes, state.last);
  if (!found) return Result::fail(DosError::no_more_files);
  // Must be set before write_state, or the next 4Fh would find the same entry again. The DTA is
  // written only from here on, so a failed step leaves it as it was.
  state.last = found->name;
  write_state(dos.memory(), dos.dta(), state);
  write_found(dos.memory(), dos.dta(), *found);
  return Result::ok();
}

Result find_first(Dos& dos, Registers& regs) {
  Drive& drive = dos.drive();
  const DosPath path = normalise(name_at_ds_dx(dos.memory(), regs), drive.current_directory());
  if (!path.ok()) return Result::fail(path.error);
  if (path.device != Device::none || path.names_directory) return Result::fail(DosError::no_more_files);
  SearchKey key;
  // The last component is the pattern and the rest the folder: for \GAMES\*.TXT the directory is
  // GAMES and the pattern comes from *.TXT.
  key.directory.assign(path.components.begin(), path.components.end() - 1);
  // Checked here although `step` resolves the folder too, because `step` would report
  // no_more_files where a missing folder calls for path_not_found.
  if (!drive.folder_of(key.directory).ok()) return Result::fail(DosError::path_not_found);
  key.pattern = *to_fcb_name(path.components.back(), true);
  SearchState state;
  // Folder and pattern can be far longer than the 21 bytes of state, so the DTA gets a number by
  // which the drive finds them again.
  state.number = drive.search_number(key);
  state.attributes = regs.cl();
  return step(dos, state);
}

// Takes nothing from the registers: the DTA set at this moment decides which search goes on, even
// if the program copied the state there from elsewhere.
Result find_next(Dos& dos, Registers&) { return step(dos, read_state(dos.memory(), dos.dta())); }

Result set_dta(Dos& dos, Registers& regs) {
  dos.set_dta({regs.ds, regs.dx()});
  return Result::ok();
}

// The address comes back in ES:BX, although 1Ah takes it in DS:DX.
Result get_dta(Dos& dos, Registers& regs) {
  regs.es = dos.dta().segment;
  regs.set_bx(dos.dta().offset);
  return Result::ok();
}

}  // namespace

void add_find_functions(FunctionTable& table) {
  table[0x1A] = set_dta;
  table[0x2F] = get_dta;
  table[0x4E] = find_first;
  table[0x4F] = find_next;
}

}  // namespace machine::dos
