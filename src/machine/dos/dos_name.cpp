/*
 * Turns a DOS name as a program gives it into upper-case components from the root, working on text
 * alone. normalise leads: it takes off the drive prefix, cuts the rest at separators, and then
 * lets each part change the component list ("." and ".."), name a device, or pass through
 * to_fcb_name and back, which checks it as 8.3 and folds its case. The 11-byte form also serves
 * fcb_matches, which compares it with a pattern byte by byte. No state is kept between calls, as
 * the current directory comes in as an argument.
 */
#include "machine/dos/dos_name.h"

#include <algorithm>

namespace machine::dos {

namespace {

constexpr std::size_t name_bytes = 8;
constexpr std::size_t extension_bytes = 3;
constexpr std::string_view not_in_names = "\"*+,./:;<=>?[\\]| ";

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Fills one field (name or extension) of the 11-byte form; false when the text does not fit.
bool fill_field(std::string_view text, std::span<char> field, bool wildcards) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (wildcards && c == '*') {
      // * swallows the rest of its field; anything after it in the same field adds nothing.
      while (at < field.size()) field[at++] = '?';
      return true;
    }
    if (!(wildcards && c == '?') && !is_name_char(c)) return false;
    // Tested before the write, so a ninth name character or a fourth extension character refuses
    // the name instead of being cut off.
    if (at == field.size()) return false;
    field[at++] = upper_char(c);
  }
  return true;
}

// The text is a view into the caller's name and must not outlive it.
struct Split {
  std::string_view text;
  bool absolute = false;
  bool other_drive = false;
};

// "C:\A" gives the text "A" and absolute; "C:A" gives the same text but stays relative to the
// current directory. Only one leading separator is taken off, so a doubled one leaves an empty
// first part for normalise to refuse.
Split split_drive(std::string_view name) {
  Split s{name};
  if (s.text.size() >= 2 && s.text[1] == ':') {
    s.other_drive = upper_char(s.text[0]) != 'C';
    s.text.remove_prefix(2);
  }
  if (!s.text.empty() && is_separator(s.text.front())) {
    s.absolute = true;
    s.text.remove_prefix(1);
  }
  return s;
}

std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one past the end to close the last part. The result therefore has at least one part:
  // "DIR\" gives "DIR" and "", and empty text gives one "".
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upper_char);
  return out;
}

bool is_name_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Names are kept to printable ASCII: the host folder's names are bytes in the host's encoding,
  // and only ASCII means the same on both sides.
  if (byte <= 0x20 || byte >= 0x7F) return false;
  return not_in_names.find(c) == std::string_view::npos;
}

// "a.b" becomes A, seven blanks, B, two blanks. A trailing dot is accepted and leaves the
// extension blank, so "A." and "A" share one form.
std::optional<FcbName> to_fcb_name(std::string_view component, bool wildcards) {
  FcbName out;
  out.fill(' ');
  const std::size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  // The extension starts after the first dot, so a second dot ends up inside it: "A.B.C" fails
  // here, as does ".TXT" with its empty name.
  if (name.empty() || extension.find('.') != std::string_view::npos) return std::nullopt;
  if (!fill_field(name, std::span(out).first(name_bytes), wildcards)) return std::nullopt;
  if (!fill_field(extension, std::span(out).last(extension_bytes), wildcards)) return std::nullopt;
  return out;
}

std::string from_fcb_name(const FcbName& name) {
  std::string out;
  for (std::size_t i = 0; i < name_bytes && name[i] != ' '; ++i) out.push_back(name[i]);
  if (name[name_bytes] != ' ') {
    out.push_back('.');
    for (std::size_t i = name_bytes; i < name.size() && name[i] != ' '; ++i) out.push_back(name[i]);
  }
  return out;
}

bool fcb_matches(const FcbName& pattern, const FcbName& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

bool has_wildcards(const FcbName& name) {
  return std::find(name.begin(), name.end(), '?') != name.end();
}

Device device_named(std::string_view component) {
  // The colon goes first, or "CON:" would not equal the stem "CON".
  if (!component.empty() && component.back() == ':') component.remove_suffix(1);
  const std::string stem = upper(component.substr(0, component.find('.')));
  if (stem == "CON") return Device::con;
  if (stem == "NUL") return Device::nul;
  if (stem == "AUX" || stem == "COM1") return Device::aux;
  if (stem == "PRN" || stem == "LPT1") return Device::prn;
  return Device::none;
}

std::string_view device_text(Device device) {
  switch (device) {
    case Device::con: return "CON";
    case Device::nul: return "NUL";
    case Device::aux: return "AUX";
    case Device::prn: return "PRN";
    case Device::none: break;
  }
  return "";
}

std::string DosPath::text() const {
  if (device != Device::none) return std::string(device_text(device));
  return "\\" + join_components(components);
}

std::string join_components(std::span<const std::string> components) {
  std::string out;
  for (const auto& c : components) {
    if (!out.empty()) out.push_back('\\');
    out += c;
  }
  return out;
}

// On failure the components are cleared, so a caller sees the error and no half-built path. On
// success they are copies and no longer depend on the argument.
DosPath normalise(std::string_view name, std::span<const std::string> current) {
  DosPath path;
  const auto fail = [&path](DosError e) {
    path.error = e;
    path.components.clear();
    return path;
  };
  // The longest name accepted is 127 bytes: one that fills the whole read limit may have been cut
  // off there.
  if (name.size() >= max_name_bytes) return fail(DosError::path_not_found);
  const Split split = split_drive(name);
  if (split.other_drive) return fail(DosError::path_not_found);
  if (!split.absolute) path.components.assign(current.begin(), current.end());

  const auto parts = split_components(split.text);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part.empty()) {
      // A trailing separator ("DIR\", "C:\") names a directory; an empty name, "A\\B" or a
      // doubled leading separator name nothing.
      if (!last || (parts.size() == 1 && !split.absolute)) return fail(DosError::path_not_found);
      path.names_directory = true;
      continue;
    }
    if (part == ".") {
      if (last) path.names_directory = true;
      continue;
    }
    if (part == "..") {
      // With DIR current, "..\X" becomes \X, while "..\..\X" finds the list empty at the second
      // step and fails.
      if (path.components.empty()) return fail(DosError::path_not_found);
      path.components.pop_back();
      if (last) path.names_directory = true;
      continue;
    }
    // Comes before the 8.3 check, which would refuse the colon of "CON:". Only the last part is
    // tested, and the directories before it are dropped without being looked up.
    if (last && device_named(part) != Device::none) {
      path.device = device_named(part);
      path.components.clear();
      return path;
    }
    // Wildcards are let through in the last part only: "A\B*" is a pattern, "A*\B" fails with
    // path_not_found.
    const auto fcb = to_fcb_name(part, last);
    if (!fcb) return fail(last ? DosError::file_not_found : DosError::path_not_found);
    path.wildcards = last && has_wildcards(*fcb);
    path.components.push_back(from_fcb_name(*fcb));
  }
  if (path.components.empty()) path.names_directory = true;
  return path;
}

}  // namespace machine::dos
