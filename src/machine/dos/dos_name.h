#pragma once
// DOS names without the disk: 8.3 names in their 11-byte directory form, wildcards, the device
// names, and paths made absolute against a current directory. Nothing here touches the host, so
// every rule is checked by a table of names.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_error.h"

namespace machine::dos {

// A name argument is read up to this many bytes; a longer one cannot be a DOS path.
inline constexpr std::size_t max_name_bytes = 128;
// The current directory as 47h hands it out: no drive, no leading backslash, room for the
// terminator in the caller's 64-byte buffer.
inline constexpr std::size_t max_directory_bytes = 63;

// An 8.3 name as a directory entry holds it: 8 name bytes, then 3 extension bytes, both padded
// with blanks, upper case.
using FcbName = std::array<char, 11>;

enum class Device : std::uint8_t { none, con, nul, aux, prn };

// Upper case as DOS folds names: ASCII letters only.
char upper_char(char c);
std::string upper(std::string_view text);

// A byte that may stand in a name or extension (not a separator, wildcard or control byte).
bool is_name_char(char c);

// "name.ext" -> its 11-byte form; with `wildcards`, * fills the rest of its field with ? and ?
// stays. Nothing for a name that is not 8.3 (too long, two dots, a bad byte, empty).
std::optional<FcbName> to_fcb_name(std::string_view component, bool wildcards = false);
// The 11-byte form back as "NAME.EXT" ("NAME" with a blank extension).
std::string from_fcb_name(const FcbName& name);
// ? in the pattern matches any byte, blanks included, as a directory search compares.
bool fcb_matches(const FcbName& pattern, const FcbName& name);
bool has_wildcards(const FcbName& name);

// The device a name stands for, wherever it lies: the name part decides ("CON", "con.txt",
// "CON:"), as programs open CON with any extension.
Device device_named(std::string_view component);
std::string_view device_text(Device device);

// A DOS name made absolute: the components from the root, upper case, "." and ".." gone.
struct DosPath {
  DosError error = DosError::none;  // path_not_found for a bad directory part, file_not_found
                                    // for a bad last part
  std::vector<std::string> components;
  Device device = Device::none;
  bool wildcards = false;           // the last component holds * or ?
  bool names_directory = false;     // ends in \, ".", ".." or is the root: no file name given

  bool ok() const { return error == DosError::none; }
  // "\DIR\NAME.EXT", or the device name: what the tests and messages show.
  std::string text() const;
};

// Makes `name` (either case, \ or /, an optional C:, relative to `current` or absolute from the
// root) absolute. ".." above the root is path_not_found, as is another drive than C:.
DosPath normalise(std::string_view name, std::span<const std::string> current);

// Components joined with backslashes, no leading one: "DIR\SUB".
std::string join_components(std::span<const std::string> components);

}  // namespace machine::dos
