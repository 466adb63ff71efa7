/*
 * Turns characters and key names into keys, and keys into the bytes a keyboard sends. Lookups go
 * through constant tables; the append functions add to the end of the caller's vector and never
 * clear it, so calls made in typing order build one stream. Chords are built from makes and
 * breaks, and typed characters and the hotkey from chords, so these release every key they press.
 * A bare append_make leaves its key down until a matching append_break.
 */
#include "frontend/scan_codes.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace frontend {
namespace {

// There is no field for the E0h prefix: the keys in this table are sent without one, and
// key_for_char leaves `extended` false.
struct CharEntry {
  char character;
  std::uint8_t make;
  bool shift;
};

// Every printable character of a US keyboard, with the key that types it.
constexpr std::array<CharEntry, 95> char_entries = {{
    {' ', 0x39, false}, {'!', 0x02, true},  {'"', 0x28, true},  {'#', 0x04, true},
    {'$', 0x05, true},  {'%', 0x06, true},  {'&', 0x08, true},  {'\'', 0x28, false},
    {'(', 0x0A, true},  {')', 0x0B, true},  {'*', 0x09, true},  {'+', 0x0D, true},
    {',', 0x33, false}, {'-', 0x0C, false}, {'.', 0x34, false}, {'/', 0x35, false},
    {'0', 0x0B, false}, {'1', 0x02, false}, {'2', 0x03, false}, {'3', 0x04, false},
    {'4', 0x05, false}, {'5', 0x06, false}, {'6', 0x07, false}, {'7', 0x08, false},
    {'8', 0x09, false}, {'9', 0x0A, false}, {':', 0x27, true},  {';', 0x27, false},
    {'<', 0x33, true},  {'=', 0x0D, false}, {'>', 0x34, true},  {'?', 0x35, true},
    {'@', 0x03, true},  {'A', 0x1E, true},  {'B', 0x30, true},  {'C', 0x2E, true},
    {'D', 0x20, true},  {'E', 0x12, true},  {'F', 0x21, true},  {'G', 0x22, true},
    {'H', 0x23, true},  {'I', 0x17, true},  {'J', 0x24, true},  {'K', 0x25, true},
    {'L', 0x26, true},  {'M', 0x32, true},  {'N', 0x31, true},  {'O', 0x18, true},
    {'P', 0x19, true},  {'Q', 0x10, true},  {'R', 0x13, true},  {'S', 0x1F, true},
    {'T', 0x14, true},  {'U', 0x16, true},  {'V', 0x2F, true},  {'W', 0x11, true},
    {'X', 0x2D, true},  {'Y', 0x15, true},  {'Z', 0x2C, true},  {'[', 0x1A, false},
    {'\\', 0x2B, false}, {']', 0x1B, false}, {'^', 0x07, true},  {'_', 0x0C, true},
    {'`', 0x29, false}, {'a', 0x1E, false}, {'b', 0x30, false}, {'c', 0x2E, false},
    {'d', 0x20, false}, {'e', 0x12, false}, {'f', 0x21, false}, {'g', 0x22, false},
    {'h', 0x23, false}, {'i', 0x17, false}, {'j', 0x24, false}, {'k', 0x25, false},
    {'l', 0x26, false}, {'m', 0x32, false}, {'n', 0x31, false}, {'o', 0x18, false},
    {'p', 0x19, false}, {'q', 0x10, false}, {'r', 0x13, false}, {'s', 0x1F, false},
    {'t', 0x14, false}, {'u', 0x16, false}, {'v', 0x2F, false}, {'w', 0x11, false},
    {'x', 0x2D, false}, {'y', 0x15, false}, {'z', 0x2C, false}, {'{', 0x1A, true},
    {'|', 0x2B, true},  {'}', 0x1B, true},  {'~', 0x29, true},
}};

// The table is indexed by character - 20h, so it must hold them all, in order.
constexpr bool char_entries_in_order() {
  for (std::size_t i = 0; i < char_entries.size(); ++i) {
    // Entry 21h, for example, must be 'A', which is 41h.
    if (static_cast<std::size_t>(char_entries[i].character) != 0x20 + i) return false;
  }
  return true;
}
// A missing or swapped entry stops the build here; otherwise key_for_char would quietly return the
// wrong key.
static_assert(char_entries_in_order());

struct NamedKey {
  std::string_view name;
  KeyCode key;
};

// The size must equal the number of entries: a spare one would have an empty name, and key_by_name
// would then find a key for an empty string.
constexpr std::array<NamedKey, 32> named_keys = {{
    {"Enter", keys::enter},      {"Esc", keys::esc},           {"Tab", keys::tab},
    {"Backspace", keys::backspace}, {"Up", keys::up},          {"Down", keys::down},
    {"Left", keys::left},        {"Right", keys::right},       {"Home", keys::home},
    {"End", keys::end},          {"PgUp", keys::page_up},      {"PgDn", keys::page_down},
    {"Ins", keys::insert},       {"Del", keys::del},           {"F1", keys::function(1)},
    {"F2", keys::function(2)},   {"F3", keys::function(3)},    {"F4", keys::function(4)},
    {"F5", keys::function(5)},   {"F6", keys::function(6)},    {"F7", keys::function(7)},
    {"F8", keys::function(8)},   {"F9", keys::function(9)},    {"F10", keys::function(10)},
    {"F11", keys::function(11)}, {"F12", keys::function(12)},  {"Ctrl", keys::left_ctrl},
    {"Alt", keys::left_alt},     {"LShift", keys::left_shift}, {"RShift", keys::right_shift},
    {"RCtrl", keys::right_ctrl}, {"RAlt", keys::right_alt},
}};

// Lengths must agree too, so "F1" does not match "F10".
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // std::tolower is undefined for negative values other than EOF, which a signed char above 7Fh
    // would give.
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<CharKey> key_for_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte > 0x7E) return std::nullopt;
  // 'A' is 41h, so entry 21h gives make code 1Eh with Shift.
  const CharEntry& entry = char_entries[byte - 0x20u];
  return CharKey{KeyCode{entry.make}, entry.shift};
}

std::optional<KeyCode> key_by_name(std::string_view name) {
  for (const NamedKey& named : named_keys) {
    if (same_name(named.name, name)) return named.key;
  }
  return std::nullopt;
}

void append_make(std::vector<std::uint8_t>& out, KeyCode key) {
  // The prefix must come directly before its code: right arrow is E0h 4Dh, while 4Dh alone is the
  // keypad's 6.
  if (key.extended) out.push_back(extended_prefix);
  out.push_back(key.make);
}

void append_break(std::vector<std::uint8_t>& out, KeyCode key) {
  if (key.extended) out.push_back(extended_prefix);
  // Right arrow comes up as E0h CDh, since 4Dh with bit 7 set is CDh.
  out.push_back(static_cast<std::uint8_t>(key.make | break_bit));
}

void append_chord(std::vector<std::uint8_t>& out, std::span<const KeyCode> keys) {
  for (const KeyCode& key : keys) append_make(out, key);
  // Going backwards releases the modifiers last, so they stay held for as long as the keys after
  // them.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) append_break(out, *it);
}

void append_typed(std::vector<std::uint8_t>& out, CharKey key) {
  if (key.shift) {
    // Shift goes first so that it is down before the key and up after it: 'A' gives 2Ah 1Eh 9Eh
    // AAh.
    const std::array<KeyCode, 2> held = {keys::left_shift, key.key};
    append_chord(out, held);
  } else {
    append_chord(out, std::span(&key.key, 1));
  }
}

// Code 130 gives 38h, then 4Fh CFh, 51h D1h, 52h D2h for the digits 1, 3 and 0, then B8h.
void append_alt_keypad(std::vector<std::uint8_t>& out, std::uint8_t code) {
  // The keypad's digit keys, 0 to 9, as Num Lock off leaves them (no E0h: the grey keys are
  // not the keypad).
  constexpr std::array<std::uint8_t, 10> keypad_digit = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                         0x4C, 0x4D, 0x47, 0x48, 0x49};
  // The code is converted as an integer, without leading zeros: 7 is typed as a single digit.
  const std::string digits = std::to_string(code);
  append_make(out, keys::left_alt);
  for (const char digit : digits) {
    const std::array<KeyCode, 1> key = {KeyCode{keypad_digit[static_cast<std::size_t>(digit - '0')]}};
    // Each digit is released before the next goes down, while Alt stays held across them all; its
    // release ends the number.
    append_chord(out, key);
  }
  append_break(out, keys::left_alt);
}

std::vector<std::uint8_t> hotkey_scan_codes() {
  // The order matters to append_chord: the bytes are 1Dh 36h B6h 9Dh.
  constexpr std::array<KeyCode, 2> held = {keys::left_ctrl, keys::right_shift};
  std::vector<std::uint8_t> out;
  append_chord(out, held);
  return out;
}

}  // namespace frontend
