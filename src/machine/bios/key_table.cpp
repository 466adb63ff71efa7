/*
 * Turns a key's make code and the modifier flags into the 16-bit word a program reads from the
 * BIOS: scan code in the high byte, ASCII in the low. Plain keys come from an array indexed by
 * make code, E0-prefixed ones from a short list that is searched. translate_key() finds the entry
 * through find_key() and picks one of its four words. A word of 0 means that the combination types
 * nothing, and an entry with four zeros means no key at all. Both tables are constants, so
 * pointers into them stay valid.
 */
#include "machine/bios/key_table.h"

#include <array>

#include "machine/bios/bios_data_area.h"

namespace machine::bios {

namespace {

constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t ascii) {
  // Shifting promotes the bytes to int, hence the cast back; scan 1Eh with 'a' (61h) gives 1E61h.
  return static_cast<std::uint16_t>(scan << 8 | ascii);
}

// A letter: Ctrl gives its place in the alphabet, Alt gives ASCII 0.
constexpr KeyWords letter(std::uint8_t scan, char lower) {
  // The lower-case character must be 'a' to 'z', as all forms are computed from it: 'c' at 2Eh
  // gives 2E63h, 2E43h with Shift, 2E03h with Ctrl and 2E00h with Alt.
  const auto l = static_cast<std::uint8_t>(lower);
  return {word(scan, l), word(scan, static_cast<std::uint8_t>(l - 'a' + 'A')),
          word(scan, static_cast<std::uint8_t>(l - 'a' + 1)), word(scan, 0), KeyGroup::letter};
}

// F1..F10: with Shift, Ctrl and Alt they move to three further runs of scan codes.
constexpr KeyWords function_key(std::uint8_t n) {
  // F3 has i = 2 and so gives 3D00h, 5600h, 6000h and 6A00h. The runs hold ten keys each, which is
  // why F11 and F12 have rows of their own.
  const auto i = static_cast<std::uint8_t>(n - 1);
  return {word(static_cast<std::uint8_t>(0x3B + i), 0), word(static_cast<std::uint8_t>(0x54 + i), 0),
          word(static_cast<std::uint8_t>(0x5E + i), 0), word(static_cast<std::uint8_t>(0x68 + i), 0)};
}

constexpr KeyWords keypad(std::uint16_t normal, std::uint16_t digit, std::uint16_t ctrl) {
  // The digit takes the Shift slot, so that Num Lock can select it by inverting Shift. The Alt
  // word is 0, so Alt with these keys yields no word.
  return {normal, digit, ctrl, 0, KeyGroup::keypad};
}

// One more than the highest make code in the table, 58h for F12; a key with a higher code needs a
// larger count.
constexpr std::size_t main_key_count = 0x59;

// Indexed by make code.
constexpr std::array<KeyWords, main_key_count> main_keys = [] {
  // Codes not assigned below keep four zero words, which find_key() reports as no key. In an
  // assigned row 0000h only disables that one combination; Ctrl+2 is 0300h, not zero, so it still
  // delivers its ASCII 0.
  std::array<KeyWords, main_key_count> k{};
  k[0x01] = {0x011B, 0x011B, 0x011B, 0x01F0};  // Esc
  k[0x02] = {0x0231, 0x0221, 0x0000, 0x7800};  // 1 !
  k[0x03] = {0x0332, 0x0340, 0x0300, 0x7900};  // 2 @  (Ctrl gives NUL)
  k[0x04] = {0x0433, 0x0423, 0x0000, 0x7A00};  // 3 #
  k[0x05] = {0x0534, 0x0524, 0x0000, 0x7B00};  // 4 $
  k[0x06] = {0x0635, 0x0625, 0x0000, 0x7C00};  // 5 %
  k[0x07] = {0x0736, 0x075E, 0x071E, 0x7D00};  // 6 ^
  k[0x08] = {0x0837, 0x0826, 0x0000, 0x7E00};  // 7 &
  k[0x09] = {0x0938, 0x092A, 0x0000, 0x7F00};  // 8 *
  k[0x0A] = {0x0A39, 0x0A28, 0x0000, 0x8000};  // 9 (
  k[0x0B] = {0x0B30, 0x0B29, 0x0000, 0x8100};  // 0 )
  k[0x0C] = {0x0C2D, 0x0C5F, 0x0C1F, 0x8200};  // - _
  k[0x0D] = {0x0D3D, 0x0D2B, 0x0000, 0x8300};  // = +
  k[0x0E] = {0x0E08, 0x0E08, 0x0E7F, 0x0EF0};  // Backspace
  k[0x0F] = {0x0F09, 0x0F00, 0x9400, 0xA500};  // Tab
  k[0x10] = letter(0x10, 'q');
  k[0x11] = letter(0x11, 'w');
  k[0x12] = letter(0x12, 'e');
  k[0x13] = letter(0x13, 'r');
  k[0x14] = letter(0x14, 't');
  k[0x15] = letter(0x15, 'y');
  k[0x16] = letter(0x16, 'u');
  k[0x17] = letter(0x17, 'i');
  k[0x18] = letter(0x18, 'o');
  k[0x19] = letter(0x19, 'p');
  k[0x1A] = {0x1A5B, 0x1A7B, 0x1A1B, 0x1AF0};  // [ {
  k[0x1B] = {0x1B5D, 0x1B7D, 0x1B1D, 0x1BF0};  // ] }
  k[0x1C] = {0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0};  // Enter
  k[0x1E] = letter(0x1E, 'a');
  k[0x1F] = letter(0x1F, 's');
  k[0x20] = letter(0x20, 'd');
  k[0x21] = letter(0x21, 'f');
  k[0x22] = letter(0x22, 'g');
  k[0x23] = letter(0x23, 'h');
  k[0x24] = letter(0x24, 'j');
  k[0x25] = letter(0x25, 'k');
  k[0x26] = letter(0x26, 'l');
  k[0x27] = {0x273B, 0x273A, 0x0000, 0x27F0};  // ; :
  k[0x28] = {0x2827, 0x2822, 0x0000, 0x28F0};  // ' "
  k[0x29] = {0x2960, 0x297E, 0x0000, 0x29F0};  // ` ~
  k[0x2B] = {0x2B5C, 0x2B7C, 0x2B1C, 0x2BF0};  // backslash |
  k[0x2C] = letter(0x2C, 'z');
  k[0x2D] = letter(0x2D, 'x');
  k[0x2E] = letter(0x2E, 'c');
  k[0x2F] = letter(0x2F, 'v');
  k[0x30] = letter(0x30, 'b');
  k[0x31] = letter(0x31, 'n');
  k[0x32] = letter(0x32, 'm');
  k[0x33] = {0x332C, 0x333C, 0x0000, 0x33F0};  // , <
  k[0x34] = {0x342E, 0x343E, 0x0000, 0x34F0};  // . >
  k[0x35] = {0x352F, 0x353F, 0x0000, 0x35F0};  // / ?
  k[0x37] = {0x372A, 0x372A, 0x9600, 0x37F0};  // keypad *
  k[0x39] = {0x3920, 0x3920, 0x3920, 0x3920};  // Space
  // F1 lands at 3Bh and F10 at 44h.
  for (std::uint8_t n = 1; n <= 10; ++n) k[0x3A + n] = function_key(n);
  k[0x47] = keypad(0x4700, 0x4737, 0x7700);    // Home 7
  k[0x48] = keypad(0x4800, 0x4838, 0x8D00);    // Up 8
  k[0x49] = keypad(0x4900, 0x4939, 0x8400);    // PgUp 9
  k[0x4A] = {0x4A2D, 0x4A2D, 0x8E00, 0x4AF0};  // keypad -
  k[0x4B] = keypad(0x4B00, 0x4B34, 0x7300);    // Left 4
  k[0x4C] = keypad(0x4CF0, 0x4C35, 0x8F00);    // keypad 5
  k[0x4D] = keypad(0x4D00, 0x4D36, 0x7400);    // Right 6
  k[0x4E] = {0x4E2B, 0x4E2B, 0x9000, 0x4EF0};  // keypad +
  k[0x4F] = keypad(0x4F00, 0x4F31, 0x7500);    // End 1
  k[0x50] = keypad(0x5000, 0x5032, 0x9100);    // Down 2
  k[0x51] = keypad(0x5100, 0x5133, 0x7600);    // PgDn 3
  k[0x52] = keypad(0x5200, 0x5230, 0x9200);    // Ins 0
  k[0x53] = keypad(0x5300, 0x532E, 0x9300);    // Del .
  k[0x57] = {0x8500, 0x8700, 0x8900, 0x8B00};  // F11
  k[0x58] = {0x8600, 0x8800, 0x8A00, 0x8C00};  // F12
  return k;
}();

// The make code is stored with the words because these codes are few and scattered, so position in
// the list says nothing about the key.
struct ExtendedKey {
  std::uint8_t make_code = 0;
  KeyWords words;
};

// The keys that arrive after an E0 prefix and type something: the grey blocks.
constexpr std::array<ExtendedKey, 12> extended_keys{{
    {0x1C, {0xE00D, 0xE00D, 0xE00A, 0xA600}},  // keypad Enter
    {0x35, {0xE02F, 0xE02F, 0x9500, 0xA400}},  // keypad /
    {0x47, {0x47E0, 0x47E0, 0x77E0, 0x9700}},  // Home
    {0x48, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},  // Up
    {0x49, {0x49E0, 0x49E0, 0x84E0, 0x9900}},  // PgUp
    {0x4B, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},  // Left
    {0x4D, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},  // Right
    {0x4F, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},  // End
    {0x50, {0x50E0, 0x50E0, 0x91E0, 0xA000}},  // Down
    {0x51, {0x51E0, 0x51E0, 0x76E0, 0xA100}},  // PgDn
    {0x52, {0x52E0, 0x52E0, 0x92E0, 0xA200}},  // Ins
    {0x53, {0x53E0, 0x53E0, 0x93E0, 0xA300}},  // Del
}};

constexpr bool has_words(const KeyWords& k) {
  // One non-zero word is enough to make an entry a real key; the group is not considered.
  return k.normal != 0 || k.shift != 0 || k.ctrl != 0 || k.alt != 0;
}

}  // namespace

const KeyWords* find_key(std::uint8_t make_code, bool extended) {
  if (extended) {
    for (const auto& key : extended_keys)
      if (key.make_code == make_code) return &key.words;
    // An unlisted extended code does not fall back to the main table: 37h after E0 gives nothing,
    // although 37h alone is the keypad *.
    return nullptr;
  }
  // The range test must come first, as it guards the index. It also rejects break codes, whose bit
  // 7 puts them at 80h or above.
  if (make_code >= main_keys.size() || !has_words(main_keys[make_code])) return nullptr;
  return &main_keys[make_code];
}

std::optional<std::uint16_t> translate_key(std::uint8_t make_code, bool extended, std::uint8_t shift_flags) {
  const KeyWords* key = find_key(make_code, extended);
  if (key == nullptr) return std::nullopt;
  std::uint16_t result = 0;
  // Alt wins over Ctrl, and either one makes Shift and the locks irrelevant: Ctrl+Alt+1 gives
  // 7800h, the Alt word.
  if (shift_flags & bda::shift::alt) {
    result = key->alt;
  } else if (shift_flags & bda::shift::ctrl) {
    result = key->ctrl;
  } else {
    bool shifted = (shift_flags & (bda::shift::left_shift | bda::shift::right_shift)) != 0;
    // A lock inverts Shift instead of forcing it, so Caps Lock with Shift held gives a lower-case
    // letter again. The group test keeps Caps Lock away from digits and punctuation, and Num Lock
    // away from everything but the keypad's digit and point keys.
    if (key->group == KeyGroup::letter && (shift_flags & bda::shift::caps_lock)) shifted = !shifted;
    if (key->group == KeyGroup::keypad && (shift_flags & bda::shift::num_lock)) shifted = !shifted;
    result = shifted ? key->shift : key->normal;
  }
  // Known keys can still end here, as Ctrl+1 does, whose word is 0; the caller sees the same empty
  // result as for an unknown key.
  if (result == 0) return std::nullopt;
  return result;
}

}  // namespace machine::bios
