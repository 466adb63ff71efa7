// DIR, TYPE, DEL, REN and COPY: files through DOS, as COMMAND does them.
#include <algorithm>
#include <cstdio>
#include <cctype>

#include "machine/dos/console_io.h"
#include "machine/shell/commands.h"
#include "machine/shell/shell_memory.h"

namespace machine::shell {

namespace {

constexpr std::uint8_t open_read = 0;
constexpr std::uint8_t open_read_write = 2;
constexpr std::uint8_t seek_end = 2;
constexpr std::uint8_t end_of_text = 0x1A;  // Ctrl+Z ends a text file and the console's input
// Bit 7 of a handle's device information word: set for a character device, clear for a disk file.
constexpr std::uint16_t device_bit = 0x80;
constexpr int lines_per_page = 23;

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Names that end in a separator, the dot names and the empty name count as directories without
// asking DOS. A pattern does not, and neither does a name whose attributes DOS cannot give.
bool names_directory(GuestDos& dos, std::string_view name) {
  if (name.empty() || name.back() == '\\' || name.back() == '/' || name.back() == ':' || name == "." || name == "..")
    return true;
  if (has_wildcards(name)) return false;
  const auto attributes = dos.attributes(name);
  return attributes.ok() && (*attributes & attribute::directory) != 0;
}

// A name that stands for a directory becomes a search of everything in it.
std::string search_pattern(GuestDos& dos, std::string_view name) {
  std::string pattern(name);
  if (!names_directory(dos, name)) return pattern;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/' && pattern.back() != ':') pattern += '\\';
  return pattern + "*.*";
}

std::pair<std::string, std::string> split_name(std::string_view name) {
  const std::size_t dot = name.find('.');
  // The dot names are kept whole as the base; split at their first dot, they would show an empty
  // name in DIR.
  if (dot == std::string_view::npos || name == "." || name == "..") return {std::string(name), {}};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

// A DOS date packs the years since 1980 in the top seven bits, then four bits of month and five of
// day. 0x1669 is year 11, month 3, day 9 and prints as " 3-09-91"; the remainder by 100 turns the
// year 2000 into "00".
std::string format_date(std::uint16_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%2u-%02u-%02u", (date >> 5) & 0x0F, date & 0x1F, ((date >> 9) + 80) % 100);
  return text;
}

// The hour is in the top five bits and the minute in the next six; the seconds are dropped. 0x68A0
// is 13:05 and prints as " 1:05p", while hour 0 prints as 12 with an "a".
std::string format_time(std::uint16_t time) {
  unsigned hour = time >> 11;
  const unsigned minute = (time >> 5) & 0x3F;
  const char half = hour >= 12 ? 'p' : 'a';
  hour %= 12;
  if (hour == 0) hour = 12;
  char text[16];
  std::snprintf(text, sizeof text, "%2u:%02u%c", hour, minute, half);
  return text;
}

std::string dir_line(const FoundEntry& e) {
  const auto [base, extension] = split_name(e.name);
  char text[96];
  if (e.directory())
    std::snprintf(text, sizeof text, "%-8s %-3s <DIR>     %s  %s\n", base.c_str(), extension.c_str(),
                  format_date(e.date).c_str(), format_time(e.time).c_str());
  else
    std::snprintf(text, sizeof text, "%-8s %-3s %9lu  %s  %s\n", base.c_str(), extension.c_str(),
                  static_cast<unsigned long>(e.size_bytes), format_date(e.date).c_str(), format_time(e.time).c_str());
  return text;
}

// Between pages of DIR /P; false where Ctrl+C ends the listing there, as at a DOS prompt.
bool wait_for_key(GuestDos& dos) {
  if (dos.strike_a_key() == dos::key_ctrl_c) {
    dos.print("^C\n");
    return false;
  }
  dos.print("\n");
  return true;
}

// The directory a pattern searches, as DIR heads its list: "C:\SUB".
std::string listed_directory(GuestDos& dos, std::string_view pattern) {
  std::string where = directory_part(pattern);
  // Only the drive goes: "C:SUB\" becomes "SUB\", which is still relative to the current
  // directory.
  if (where.size() >= 2 && where[1] == ':') where.erase(0, 2);
  if (!where.empty() && (where.back() == '\\' || where.back() == '/') && where.size() > 1) where.pop_back();
  if (where.empty() || (where[0] != '\\' && where[0] != '/')) {
    const std::string current = dos.current_directory();
    // With SUB as the current directory, "..\*.*" has come down to ".." here and becomes
    // "\SUB\..", which the loop below resolves to "C:\".
    std::string base = "\\" + current;
    if (!where.empty()) base += (current.empty() ? "" : "\\") + where;
    where = base;
  }
  // "." and ".." name the directory they lead to: "C:\SUB\.." is listed as "C:\".
  std::vector<std::string> parts;
  // Index 0 is the leading separator. At the last part the end is clamped to the size, so the next
  // start lies beyond it and the loop stops.
  std::size_t start = 1;
  while (start <= where.size()) {
    const std::size_t end = std::min(where.find_first_of("\\/", start), where.size());
    const std::string part = where.substr(start, end - start);
    if (part == "..") {
      // In the root there is nothing to take off, so a further ".." stays there.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string listed = "C:\\";
  for (std::size_t i = 0; i < parts.size(); ++i) listed += (i == 0 ? "" : "\\") + parts[i];
  return upper(listed);
}

// DOS here has drive C: alone; another letter before a colon names no drive.
bool names_other_drive(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::toupper(static_cast<unsigned char>(name[0])) != 'C';
}

// "*.*" as the name part: every file of a directory, which DEL deletes only when told Y.
bool every_file_confirmed(GuestDos& dos, std::string_view pattern) {
  // search_pattern has already turned a directory name into one that ends in "*.*", so DEL SUB
  // asks as well.
  if (pattern.substr(directory_part(pattern).size()) != "*.*") return true;
  dos.print("Are you sure (Y/N)?");
  const std::string answer = dos.read_line();
  dos.print("\n");
  const std::string_view word = trim_leading(answer);
  // Only the first letter counts, and an empty answer means no.
  return !word.empty() && std::toupper(static_cast<unsigned char>(word.front())) == 'Y';
}

// A new name from a REN or COPY pattern: ? keeps the old name's character, * the rest of its part.
std::string apply_pattern(std::string_view old_name, std::string_view pattern) {
  // Base and extension are matched separately, so a * in one does not reach into the other.
  // "REPORT.TXT" with "?X*.BAK" keeps the R, puts X for the E and takes "PORT" from the third
  // character on: "RXPORT.BAK".
  const auto [old_base, old_extension] = split_name(old_name);
  const auto [new_base, new_extension] = split_name(pattern);
  auto part = [](const std::string& from, const std::string& with) {
    std::string out;
    for (std::size_t i = 0; i < with.size(); ++i) {
      if (with[i] == '*') {
        if (i < from.size()) out += from.substr(i);
        // Whatever the pattern has after a * in the same part is ignored.
        break;
      }
      if (with[i] == '?') {
        if (i < from.size()) out.push_back(from[i]);
      } else {
        out.push_back(with[i]);
      }
    }
    return out;
  };
  const std::string base = part(old_base, new_base);
  const std::string extension = part(old_extension, new_extension);
  return extension.empty() ? base : base + "." + extension;
}

// "A.TXT + B.TXT" as typed with blanks is the one word "A.TXT+B.TXT".
std::vector<std::string> joined_by_plus(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (const std::string& w : words) {
    // Looking at the last and first characters needs words that are not empty, which
    // split_arguments guarantees. "A.TXT", "+", "B.TXT" grows to "A.TXT+" and then to
    // "A.TXT+B.TXT".
    if (!out.empty() && (out.back().back() == '+' || w.front() == '+')) {
      out.back() += w;
    } else {
      out.push_back(w);
    }
  }
  return out;
}

std::vector<std::string> split_at_plus(std::string_view word) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= word.size()) {
    const std::size_t end = std::min(word.find('+', start), word.size());
    // Empty pieces are dropped, so "A++B" gives A and B, and a lone "+" gives no parts at all.
    if (end > start) parts.emplace_back(word.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

void dir_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const Switches args = take_switches(split_arguments(context.tail));
  const bool wide = args.letters.find('W') != std::string::npos;
  const bool paged = args.letters.find('P') != std::string::npos;
  std::string pattern = args.words.empty() ? "*.*" : args.words.front();
  if (names_other_drive(pattern)) {
    dos.print("Invalid drive specification\n");
    return;
  }
  pattern = search_pattern(dos, pattern);
  // "DIR NAME" lists NAME.*, as a name without an extension means any extension to DIR.
  const std::string last = pattern.substr(directory_part(pattern).size());
  // Tests the name part alone, so a dot in a directory's name does not count. Patterns made from a
  // directory already end in "*.*" and stay as they are.
  if (last.find('.') == std::string::npos) pattern += ".*";

  dos.print(" Volume in drive C has no label\n");
  dos.print(" Directory of  " + listed_directory(dos, pattern) + "\n\n");
  const auto entries = dos.find_all(pattern, attribute::directory);
  if (entries.empty()) {
    dos.print("File not found\n");
    return;
  }
  // The three heading lines printed above take up part of the first page.
  int lines = 3;
  int column = 0;
  for (const FoundEntry& e : entries) {
    if (wide) {
      const auto [base, extension] = split_name(e.name);
      char cell[24];
      std::snprintf(cell, sizeof cell, "%-8s %-3s    ", base.c_str(), extension.c_str());
      dos.print(cell);
      if (++column == 5) {
        dos.print("\n");
        column = 0;
        // In the wide form a page is measured in rows, not in entries.
        ++lines;
      }
    } else {
      dos.print(dir_line(e));
      ++lines;
    }
    if (paged && lines >= lines_per_page) {
      if (!wait_for_key(dos)) return;
      // The heading is not repeated, so later pages start from zero.
      lines = 0;
    }
  }
  // Ends a row with fewer than five names, so that the summary starts on a line of its own.
  if (wide && column != 0) dos.print("\n");
  char summary[80];
  const auto free = dos.free_bytes();
  // The count includes the directories listed, and the free space shows as 0 when DOS cannot tell
  // it.
  std::snprintf(summary, sizeof summary, "%9zu File(s) %9llu bytes free\n", entries.size(),
                static_cast<unsigned long long>(free.value_or(0)));
  dos.print(summary);
}

void type_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto args = split_arguments(context.tail);
  if (args.empty()) {
    dos.print("Required parameter missing\n");
    return;
  }
  const auto file = dos.open(args.front(), open_read);
  if (!file.ok()) {
    dos.print(std::string(error_text(file.error())) + "\n");
    return;
  }
  for (;;) {
    const auto chunk = dos.read(*file, memory::io_buffer_bytes);
    if (!chunk.ok() || chunk->empty()) break;
    // Without a Ctrl+Z this is npos, and the substr below then takes the whole chunk.
    const std::size_t stop = chunk->find(static_cast<char>(end_of_text));
    dos.write(stdout_handle, chunk->substr(0, stop));
    if (stop != std::string::npos) break;
  }
  dos.close(*file);
}

void del_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto args = take_switches(split_arguments(context.tail)).words;
  if (args.empty()) {
    dos.print("Required parameter missing\n");
    return;
  }
  const std::string pattern = search_pattern(dos, args.front());
  const std::string where = directory_part(pattern);
  // The list is complete before the first file is deleted, so the deletions cannot disturb the
  // search.
  const auto entries = dos.find_all(pattern, 0);
  if (entries.empty()) {
    dos.print("File not found\n");
    return;
  }
  if (!every_file_confirmed(dos, pattern)) return;
  for (const FoundEntry& e : entries) {
    const DosError error = dos.remove(where + e.name);
    // A file that cannot be deleted is reported by name, and the loop goes on with the rest.
    if (error != DosError::none) dos.print(std::string(error_text(error)) + " - " + e.name + "\n");
  }
}

void ren_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto args = split_arguments(context.tail);
  if (args.size() < 2) {
    dos.print("Invalid number of parameters\n");
    return;
  }
  const std::string where = directory_part(args[0]);
  // Collected before the first rename, so a file under its new name is not found a second time.
  const auto entries = dos.find_all(args[0], 0);
  bool renamed = false;
  for (const FoundEntry& e : entries) {
    // The new name stays in the old one's directory: REN moves nothing.
    if (dos.rename(where + e.name, where + apply_pattern(e.name, args[1])) == DosError::none) renamed = true;
  }
  // A single success is enough to keep this quiet; it also covers a search that found no file.
  if (!renamed) dos.print("Duplicate file name or File not found\n");
}

void copy_command(CommandContext& context) {
  GuestDos& dos = context.dos;
  const auto args = joined_by_plus(take_switches(split_arguments(context.tail)).words);
  if (args.empty()) {
    dos.print("Required parameter missing\n");
    return;
  }
  // "A+B+C TARGET" joins its sources; without a target the first source takes the others.
  const std::vector<std::string> parts = split_at_plus(args[0]);
  const bool plus = parts.size() > 1;
  // Without a target, a plain copy goes to the current directory.
  const std::string target = args.size() > 1 ? args[1] : plus ? parts.front() : ".";

  std::vector<std::string> sources;
  for (const std::string& source : parts) {
    const std::string pattern = search_pattern(dos, source);
    // A pattern that differs from the source means the source named a directory, so its files are
    // copied.
    if (has_wildcards(pattern) || pattern != source) {
      const std::string where = directory_part(pattern);
      for (const FoundEntry& e : dos.find_all(pattern, 0)) sources.push_back(where + e.name);
    } else if (!plus || dos.attributes(source).ok()) {
      // In a joined list a source that DOS does not find is left out. A single name is taken
      // unchecked, and the open below reports it if it is missing.
      sources.push_back(source);  // a single name: a file, or a device such as CON
    }
  }
  if (sources.empty()) {
    dos.print("File not found\n");
    return;
  }
  const bool into_directory = names_directory(dos, target);
  // Several sources and one plain file name as target also join: "COPY *.TXT ALL" puts every match
  // into ALL. With a single match it is an ordinary copy.
  const bool concatenate = !into_directory && !has_wildcards(target) && (plus || sources.size() > 1);

  int copied = 0;
  std::optional<std::uint16_t> joined;
  // Appending to the first source: it stays as it is, and the others go on after its end.
  if (concatenate && upper(target) == upper(sources.front())) {
    // Opened for writing rather than created, since creating would empty the file whose contents
    // must stay.
    const auto grown = dos.open(target, open_read_write);
    if (!grown.ok()) {
      dos.print(std::string(error_text(grown.error())) + " - " + target + "\n");
      return;
    }
    dos.seek(*grown, seek_end, 0);
    // From here on the sources in the loop write to this handle, and it is closed after the loop.
    joined = *grown;
    dos.print(sources.front() + "\n");
    // Already in place, so it must not be read again; left in the list, it would meet the check
    // against copying a file onto itself.
    sources.erase(sources.begin());
    ++copied;
  }
  for (const std::string& from : sources) {
    const std::string name = from.substr(directory_part(from).size());
    std::string to = target;
    if (into_directory) {
      to = target;
      if (to.back() != '\\' && to.back() != '/' && to.back() != ':') to += '\\';
      to += name;
    } else if (has_wildcards(target)) {
      // "COPY *.TXT SUB\*.BAK" sends A.TXT to SUB\A.BAK: the directory comes from the target, the
      // name from both.
      to = directory_part(target) + apply_pattern(name, target.substr(directory_part(target).size()));
    }
    // Has to come before the create below, which would empty the file before it was read.
    if (upper(to) == upper(from)) {
      dos.print("File cannot be copied onto itself\n");
      continue;
    }
    const auto in = dos.open(from, open_read);
    if (!in.ok()) {
      dos.print(std::string(error_text(in.error())) + " - " + from + "\n");
      continue;
    }
    const auto info = dos.device_info(*in);
    const bool device = info.ok() && (*info & device_bit) != 0;
    std::uint16_t out = 0;
    if (concatenate && joined) {
      out = *joined;
    } else {
      const auto made = dos.create(to);
      if (!made.ok()) {
        dos.print(std::string(error_text(made.error())) + " - " + to + "\n");
        // The source is open by now, so this way out has to close it too.
        dos.close(*in);
        continue;
      }
      out = *made;
      // When joining, the first source to get here creates the target, and those after it continue
      // in the same handle.
      if (concatenate) joined = out;
    }
    DosError error = DosError::none;
    for (;;) {
      const auto chunk = dos.read(*in, memory::io_buffer_bytes);
      if (!chunk.ok() || chunk->empty()) break;
      // The console's input and a device end at Ctrl+Z.
      const std::size_t stop = device ? chunk->find(static_cast<char>(end_of_text)) : std::string::npos;
      error = dos.write_all(out, chunk->substr(0, stop));
      if (error != DosError::none || stop != std::string::npos) break;
    }
    // The copy takes the source's date and time. This needs both handles open and has to follow
    // the last write; a joined file or one typed at a device keeps the time DOS gives it.
    if (!device && !concatenate) {
      const auto stamp = dos.file_time(*in);
      if (stamp.ok()) dos.set_file_time(out, *stamp);
    }
    dos.close(*in);
    // A joined target stays open for the next source.
    if (!concatenate) dos.close(out);
    if (error != DosError::none) {
      dos.print(std::string(error_text(error)) + "\n");
      continue;
    }
    // A copy of one file prints only the summary; with several, each name appears once it is done.
    if (concatenate || sources.size() > 1) dos.print(from + "\n");
    ++copied;
  }
  if (joined) dos.close(*joined);
  char summary[48];
  // However many sources were joined, they made one file; if none got through, the count stays 0.
  std::snprintf(summary, sizeof summary, "%9d File(s) copied\n", concatenate && copied > 0 ? 1 : copied);
  dos.print(summary);
}

}  // namespace machine::shell
