#pragma once
// Scan codes of a US PC keyboard (set 1, what port 60h delivers): a make code when a key goes
// down, the same code with bit 7 set when it comes up, and E0h before both for the grey keys that
// were added beside the older ones (arrows, Home, End, PgUp, PgDn, Ins, Del, right Ctrl and Alt).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace frontend {

inline constexpr std::uint8_t break_bit = 0x80;
inline constexpr std::uint8_t extended_prefix = 0xE0;

struct KeyCode {
  std::uint8_t make = 0;
  bool extended = false;  // sent with E0h before it
  constexpr bool operator==(const KeyCode&) const = default;
};

namespace keys {
inline constexpr KeyCode esc{0x01};
inline constexpr KeyCode backspace{0x0E};
inline constexpr KeyCode tab{0x0F};
inline constexpr KeyCode enter{0x1C};
inline constexpr KeyCode left_ctrl{0x1D};
inline constexpr KeyCode left_shift{0x2A};
inline constexpr KeyCode right_shift{0x36};
inline constexpr KeyCode left_alt{0x38};
inline constexpr KeyCode right_ctrl{0x1D, true};
inline constexpr KeyCode right_alt{0x38, true};
inline constexpr KeyCode home{0x47, true};
inline constexpr KeyCode up{0x48, true};
inline constexpr KeyCode page_up{0x49, true};
inline constexpr KeyCode left{0x4B, true};
inline constexpr KeyCode right{0x4D, true};
inline constexpr KeyCode end{0x4F, true};
inline constexpr KeyCode down{0x50, true};
inline constexpr KeyCode page_down{0x51, true};
inline constexpr KeyCode insert{0x52, true};
inline constexpr KeyCode del{0x53, true};
// F1-F10 are consecutive; F11 and F12 came later and sit elsewhere.
constexpr KeyCode function(int n) {
  return {static_cast<std::uint8_t>(n <= 10 ? 0x3A + n : 0x57 + (n - 11))};
}
}  // namespace keys

// The key that types a character, and whether Shift must be held for it.
struct CharKey {
  KeyCode key;
  bool shift = false;
  constexpr bool operator==(const CharKey&) const = default;
};

// Printable ASCII (20h-7Eh) only; nothing for any other byte.
std::optional<CharKey> key_for_char(char c);

// A key by the name key scripts use: Enter Esc Tab Backspace Up Down Left Right Home End PgUp
// PgDn Ins Del F1..F12 Ctrl Alt LShift RShift RCtrl RAlt, in any letter case.
std::optional<KeyCode> key_by_name(std::string_view name);

void append_make(std::vector<std::uint8_t>& out, KeyCode key);
void append_break(std::vector<std::uint8_t>& out, KeyCode key);
// Keys held together: make codes in order, then break codes in reverse order.
void append_chord(std::vector<std::uint8_t>& out, std::span<const KeyCode> keys);
// A character typed: its key, with Shift held around it when it needs Shift.
void append_typed(std::vector<std::uint8_t>& out, CharKey key);

// A character of code page 437 that no key gives, typed as a PC allows: Alt held while its
// decimal code is typed on the numeric keypad.
void append_alt_keypad(std::vector<std::uint8_t>& out, std::uint8_t code);

// The hotkey: Ctrl and right Shift down together, then both up.
std::vector<std::uint8_t> hotkey_scan_codes();

}  // namespace frontend
