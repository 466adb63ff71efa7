#pragma once
// What each key gives a program: the key words (ASCII code low, scan code high) that the keyboard
// interrupt puts into the BIOS buffer, by the shift state, for the US layout of a 101-key keyboard.
#include <cstdint>
#include <optional>

namespace machine::bios {

// Which lock key swaps a key's normal and shifted words.
enum class KeyGroup : std::uint8_t {
  plain,   // no lock applies
  letter,  // Caps Lock applies
  keypad,  // Num Lock applies: the shifted word is the digit
};

// The words of one key; 0 where the combination gives no key.
struct KeyWords {
  std::uint16_t normal = 0;
  std::uint16_t shift = 0;
  std::uint16_t ctrl = 0;
  std::uint16_t alt = 0;
  KeyGroup group = KeyGroup::plain;
};

// Low byte of a word that only an enhanced keyboard gives (Alt with punctuation, the keypad 5):
// int 16h 10h hands it out with ASCII 0, int 16h 00h hides it from older programs.
inline constexpr std::uint8_t enhanced_only_ascii = 0xF0;
// Low byte of the keys of the grey cursor block, which the enhanced functions tell from the keypad.
inline constexpr std::uint8_t grey_key_ascii = 0xE0;
// High byte of the grey Enter and slash, for the same reason.
inline constexpr std::uint8_t grey_key_scan = 0xE0;

// The words of a make code, nullptr for a code that types nothing (the modifiers, unknown codes).
const KeyWords* find_key(std::uint8_t make_code, bool extended);

// The word a key gives with the modifiers and locks of 0040:0017; Alt wins over Ctrl over Shift.
std::optional<std::uint16_t> translate_key(std::uint8_t make_code, bool extended, std::uint8_t shift_flags);

}  // namespace machine::bios
