/*
 * Reads, expands and searches batch files through DOS calls, with no handle kept open between
 * calls. The state that carries over is the byte position in BatchFile: read_batch_line reopens
 * the file, seeks there and moves it past the line it returns, while go_to_label scans from the
 * top and sets it to the line after the label, so the next read goes on from there.
 * expand_batch_line touches no file; it turns a raw line into the text to run, with %0 to %9
 * looked up through BatchFile::argument.
 */
#include "machine/shell/batch_file.h"

#include <cctype>

#include "machine/shell/command_line.h"
#include "machine/shell/guest_dos.h"

namespace machine::shell {

namespace {

constexpr std::uint8_t open_read = 0;
constexpr std::uint8_t seek_from_start = 0;
constexpr char end_of_text = 0x1A;
constexpr std::uint16_t read_chunk = 128;
constexpr std::size_t label_significant = 8;
constexpr std::uint32_t past_the_end = UINT32_MAX;  // a Ctrl+Z was read: nothing after it counts

std::string label_key(std::string_view label) {
  while (!label.empty() && (label.front() == ':' || label.front() == ' ' || label.front() == '\t')) label.remove_prefix(1);
  std::size_t end = 0;
  while (end < label.size() && label[end] != ' ' && label[end] != '\t') ++end;
  // ":LONGLABEL1" gives "LONGLABE", and so does ":LONGLABEL2": the two count as one label.
  return upper(label.substr(0, std::min(end, label_significant)));
}

}  // namespace

std::string BatchFile::argument(std::size_t n) const {
  const std::size_t at = shift + n;
  return at < arguments.size() ? arguments[at] : std::string();
}

std::optional<std::string> read_batch_line(GuestDos& dos, BatchFile& batch) {
  if (batch.position == past_the_end) return std::nullopt;
  const auto file = dos.open(batch.name, open_read);
  if (!file.ok()) return std::nullopt;
  std::optional<std::string> line;
  if (dos.seek(*file, seek_from_start, static_cast<std::int32_t>(batch.position)).ok()) {
    std::string text;
    bool ended = false;
    for (;;) {
      const auto bytes = dos.read(*file, read_chunk);
      if (!bytes.ok() || bytes->empty()) break;
      for (const char c : *bytes) {
        // Counted a byte at a time, not a chunk, so the position ends right after the line feed
        // however far the read went.
        ++batch.position;
        if (c == end_of_text) {
          ended = true;
          break;
        }
        if (c == '\n') {
          line = std::move(text);
          break;
        }
        text.push_back(c);
      }
      if (line || ended) break;
    }
    // A last line without a line feed still counts, and so does text in front of a Ctrl+Z.
    if (!line && !text.empty()) line = std::move(text);
    if (ended) batch.position = past_the_end;
  }
  dos.close(*file);
  // A line of CR LF alone comes back as an empty string, not as nothing, so a blank line does not
  // look like the end of the file.
  if (line && !line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

std::string expand_batch_line(std::string_view line, const BatchFile& batch,
                              const std::function<std::optional<std::string>(std::string_view)>& variable) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      out.push_back(line[i]);
      continue;
    }
    if (i + 1 >= line.size()) break;  // a lone % at the end goes
    const char next = line[i + 1];
    if (next == '%') {
      out.push_back('%');
      ++i;
    } else if (std::isdigit(static_cast<unsigned char>(next))) {
      out += batch.argument(static_cast<std::size_t>(next - '0'));
      ++i;
    } else {
      const std::size_t close = line.find('%', i + 1);
      if (close == std::string_view::npos) continue;  // no closing %: the % alone goes
      out += variable(line.substr(i + 1, close - i - 1)).value_or("");
      // Lands on the closing %, which the loop then steps over.
      i = close;
    }
  }
  return out;
}

bool go_to_label(GuestDos& dos, BatchFile& batch, std::string_view label) {
  // One open for the whole search: a loop back to a label costs a file lookup, not one a line.
  const auto file = dos.open(batch.name, open_read);
  if (!file.ok()) return false;
  // The whole text is gathered before the search, so a label cut in two by a chunk's end is still
  // found.
  std::string text;
  for (;;) {
    const auto bytes = dos.read(*file, read_chunk);
    if (!bytes.ok() || bytes->empty()) break;
    text += *bytes;
  }
  dos.close(*file);
  if (const std::size_t end = text.find(end_of_text); end != std::string::npos) text.resize(end);

  const std::string wanted = label_key(label);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t line_end = text.find('\n', start);
    const std::size_t next = line_end == std::string::npos ? text.size() : line_end + 1;
    std::string_view line = std::string_view(text).substr(start, next - start);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.front() == ':' && label_key(line) == wanted) {
      // The text starts at byte 0 of the file, so an index into it is a file position too.
      batch.position = static_cast<std::uint32_t>(next);
      return true;
    }
    start = next;
  }
  return false;
}

}  // namespace machine::shell
