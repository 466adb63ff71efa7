#pragma once
// The two ways the tool waits for a key, both through the BIOS keyboard service.
#include <cstdint>

#include "platform/services.h"

namespace console {

// Key codes as read_key gives them: the ASCII code, or the scan code of a key without one. The
// two share one space, so a capital H is Up and a capital P is Down wherever a menu reads keys.
namespace key {
inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int enter = 13;
inline constexpr int esc = 27;
inline constexpr int up = 72;    // scan code of the Up arrow, ASCII of 'H'
inline constexpr int down = 80;  // scan code of the Down arrow, ASCII of 'P'
}  // namespace key

// Whole keystrokes as the BIOS gives them (scan code high, ASCII low), for keys that must not be
// taken for the character whose code their scan code shares.
namespace keystroke {
inline constexpr std::uint16_t f2 = 0x3C00;  // scan code 3Ch, the ASCII code of '<'
}  // namespace keystroke

// Waits for a key: scan code in the high byte, ASCII code in the low byte (0 for extended keys).
std::uint16_t wait_keystroke(platform::Services& services);

// A keystroke's key code: its ASCII code if that is not 0, else its scan code (0..255).
int key_code(std::uint16_t keystroke);

// Waits for a key: its key code.
int read_key(platform::Services& services);

}  // namespace console
