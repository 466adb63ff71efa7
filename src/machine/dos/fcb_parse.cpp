/*
 * Parses the text from left to right with one cursor: blanks, an optional separator, a drive, a
 * name and an extension. The caller's fields hold their old values on entry, and a part missing
 * from the text is blanked or left alone as the flags say. The cursor's final position becomes the
 * count of consumed bytes.
 */
#include "machine/dos/fcb_parse.h"

#include <algorithm>
#include <array>
#include <span>

#include "machine/dos/drive.h"

namespace machine::dos {

namespace {

constexpr std::string_view separators = ":.;,=+";
constexpr std::string_view terminators = ":.;,=+\"/\\[]<>| \t";
constexpr std::size_t name_field = 8;

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_terminator(char c) {
  // Without the cast, bytes from 80h up would be negative where char is signed and would end the
  // name.
  return static_cast<unsigned char>(c) < 0x20 || terminators.find(c) != std::string_view::npos;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ >= text_.size(); }
  // Past the end this gives NUL, so callers can look ahead without checking the length.
  char peek(std::size_t ahead = 0) const { return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0'; }
  void skip(std::size_t n = 1) { at_ += n; }
  void skip_blanks() {
    while (!at_end() && is_blank(peek())) skip();
  }
  std::size_t position() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// One field (name or extension) up to the next terminator; characters past the field's width
// are read and dropped, as DOS does. False when the text gave no character for it.
bool parse_field(Cursor& in, std::span<char> field) {
  std::size_t at = 0;
  bool given = false;
  // Eight characters hold either field; the extension uses the first three.
  std::array<char, name_field> out{};
  std::fill(out.begin(), out.end(), ' ');
  while (!in.at_end() && !is_terminator(in.peek())) {
    const char c = in.peek();
    in.skip();
    given = true;
    if (c == '*') {
      while (at < field.size()) out[at++] = '?';
    } else if (at < field.size()) {
      out[at++] = upper_char(c);
    }
  }
  // The field stays untouched when nothing was given, which lets the keep flags work.
  if (given) std::copy_n(out.begin(), field.size(), field.begin());
  return given;
}

}  // namespace

ParsedFcbName parse_fcb_name(std::string_view text, std::uint8_t flags, FcbFields& fields) {
  ParsedFcbName parsed;
  Cursor in(text);
  in.skip_blanks();
  if ((flags & parse_flag::skip_separators) != 0 && separators.find(in.peek()) != std::string_view::npos) {
    in.skip();
    in.skip_blanks();
  }

  const char letter = upper_char(in.peek());
  if (in.peek(1) == ':' && letter >= 'A' && letter <= 'Z') {
    fields.drive = static_cast<std::uint8_t>(letter - 'A' + 1);
    if (fields.drive != drive_c_number + 1) parsed.result = parse_bad_drive;
    in.skip(2);
  } else if ((flags & parse_flag::keep_drive) == 0) {
    fields.drive = 0;
  }

  const auto name = std::span(fields.name).first(name_field);
  const auto extension = std::span(fields.name).subspan(name_field);
  if (!parse_field(in, name) && (flags & parse_flag::keep_name) == 0) std::fill(name.begin(), name.end(), ' ');
  if (in.peek() == '.') {
    in.skip();
    // A dot with nothing after it blanks the extension even under keep_extension.
    if (!parse_field(in, extension)) std::fill(extension.begin(), extension.end(), ' ');
  } else if ((flags & parse_flag::keep_extension) == 0) {
    std::fill(extension.begin(), extension.end(), ' ');
  }

  parsed.consumed_bytes = in.position();
  // A bad drive outranks wildcards. The test sees the final fields, including characters the flags
  // kept.
  if (parsed.result != parse_bad_drive && has_wildcards(fields.name)) parsed.result = parse_wildcards;
  return parsed;
}

}  // namespace machine::dos
