#pragma once
// The attribute bytes the tool paints with (background in the high four bits, foreground in the
// low four), and the colours its frames are drawn in.
#include <cstdint>

namespace console {

namespace attribute {
inline constexpr std::uint8_t blank = 0x00;   // black on black: blanks a window
inline constexpr std::uint8_t shadow = 0x08;  // dark grey: the shadow of a frame
inline constexpr std::uint8_t text = 0x09;    // light blue on black: frames, labels, menu texts
inline constexpr std::uint8_t corner = 0x0B;  // light cyan on black: frame corners, search hits
inline constexpr std::uint8_t output = 0x0F;  // white on black: what the tools print
inline constexpr std::uint8_t bar = 0x3F;     // white on cyan: the highlight bar, a field in edit
}  // namespace attribute

namespace colour {
inline constexpr int black = 0;
inline constexpr int cyan = 3;
inline constexpr int light_blue = 9;
inline constexpr int light_cyan = 11;
inline constexpr int white = 15;
}  // namespace colour

}  // namespace console
