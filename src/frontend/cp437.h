#pragma once
// Code page 437, the character set of the PC's text screen, as Unicode, so the text page can be
// shown on a host terminal and dumped as UTF-8.
#include <cstdint>
#include <string>

namespace frontend {

// The glyph the PC shows for a byte. 00h is a blank (the screen shows nothing there), 01h-1Fh are
// the symbols the video hardware draws (smiley, card suits, arrows), not control characters.
char32_t cp437_to_unicode(std::uint8_t byte);

// Appends the UTF-8 form of a code point (U+0000..U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace frontend
