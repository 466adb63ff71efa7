#pragma once
// Code page 437, the character set of the PC's text screen, as Unicode, so the text page can be
// shown on a host terminal and dumped as UTF-8.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace frontend {

// The glyph the PC shows for a byte. 00h is a blank (the screen shows nothing there), 01h-1Fh are
// the symbols the video hardware draws (smiley, card suits, arrows), not control characters.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte of code page 437 whose character is the code point (a letter typed on a host keyboard),
// for 80h-FEh; nothing for ASCII and for what the code page does not have.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The bytes of a UTF-8 sequence that starts with `lead` (1 to 4), or 0 for a byte that starts none.
std::size_t utf8_length(std::uint8_t lead);
// The code point of one whole UTF-8 sequence; nothing for a malformed one.
std::optional<char32_t> decode_utf8(std::string_view sequence);

}  // namespace frontend
