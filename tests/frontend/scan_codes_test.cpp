// The US keyboard table: every printable character has a key, and the shifted characters sit on
// the keys of their unshifted partners.
#include <gtest/gtest.h>

#include <string_view>

#include "frontend/scan_codes.h"

using frontend::key_by_name;
using frontend::key_for_char;
using frontend::KeyCode;

// The two strings run in parallel: index 1 holds '1' in one and '!' in the other, the pair that
// one key types without and with Shift. A character added to one needs its partner at the same
// index. Space has no partner and is checked further down.
TEST(ScanCodes, ShiftedCharactersShareTheKeysOfTheirPartners) {
  constexpr std::string_view plain = "`1234567890-=[]\\;',./abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view shifted = "~!@#$%^&*()_+{}|:\"<>?ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Guards the loop, which takes its bound from plain alone and would read past the end of a
  // shorter shifted.
  static_assert(plain.size() == shifted.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto low = key_for_char(plain[i]);
    const auto high = key_for_char(shifted[i]);
    ASSERT_TRUE(low && high) << plain[i] << shifted[i];
    EXPECT_FALSE(low->shift) << plain[i];
    EXPECT_TRUE(high->shift) << shifted[i];
    EXPECT_EQ(low->key, high->key) << plain[i] << " and " << shifted[i];
  }
}

TEST(ScanCodes, EveryPrintableCharacterHasAKeyAndNothingElse) {
  // An int counter can reach 256 and end the loop; a byte would wrap to 0.
  for (int c = 0; c < 256; ++c) {
    const bool printable = c >= 0x20 && c <= 0x7E;
    EXPECT_EQ(key_for_char(static_cast<char>(c)).has_value(), printable) << "byte " << c;
  }
}

TEST(ScanCodes, KeysOfTheKeyboard) {
  struct Case {
    std::string_view name;
    KeyCode key;
  };
  // The second member marks keys sent with an E0 prefix: Ctrl and RCtrl share 1D and differ only
  // in it.
  const Case cases[] = {
      {"Esc", {0x01}},  {"Enter", {0x1C}},       {"Ctrl", {0x1D}},         {"RCtrl", {0x1D, true}},
      {"Alt", {0x38}},  {"RAlt", {0x38, true}},  {"LShift", {0x2A}},       {"RShift", {0x36}},
      {"F1", {0x3B}},   {"F10", {0x44}},         {"F11", {0x57}},          {"F12", {0x58}},
      {"Up", {0x48, true}}, {"Del", {0x53, true}}, {"PgDn", {0x51, true}}, {"Home", {0x47, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(key_by_name(c.name), c.key) << c.name;
  EXPECT_EQ(key_for_char('a')->key, (KeyCode{0x1E}));
  EXPECT_EQ(key_for_char(' ')->key, (KeyCode{0x39}));
  EXPECT_FALSE(key_by_name("F13"));
  EXPECT_FALSE(key_by_name("Hotkey"));  // a script construct, not a key
}
