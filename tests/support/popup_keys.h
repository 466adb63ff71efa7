#pragma once
// The keys a random user presses in the pop-up: the hotkey, the menu and dialog keys, hex digits,
// the letters the menus and file names take, and the search pattern's quote, weighted towards
// Enter, Esc and Down so that random sequences get somewhere.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace test_support {

inline constexpr std::array<std::string_view, 48> popup_keys{
    "{Hotkey}", "{Enter}", "{Esc}",  "{Up}",   "{Down}", "{Left}", "{Right}", "{Backspace}",
    "{Home}",   "{End}",   "{PgUp}", "{PgDn}", "{Tab}",  "{Del}",  "{Ins}",   "{F2}",
    "{Enter}",  "{Enter}", "{Esc}",  "{Down}", "0",      "1",      "2",       "3",
    "4",        "5",       "6",      "7",      "8",      "9",      "A",       "B",
    "C",        "D",       "E",      "F",      "P",      "H",      "R",       "S",
    "X",        ".",       ":",      " ",      "\"",     "-",      "{Esc}",   "{Enter}"};

// Enter ends a field being typed (where Esc is a character like any other), Esc leaves a
// selector, a view or the menu: rounds of these close whatever the pop-up has open.
inline constexpr std::array<std::string_view, 4> popup_closing_round{"{Enter}", "{Esc}", "{Esc}", "{Esc}"};
inline constexpr int popup_closing_rounds = 6;

inline std::string upper_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// What the pop-up's keys may have named: the characters typed, line by line as its line editor
// takes them. Backspace takes back the last character of the line being typed; a line ended by
// Enter is given and stays, whatever comes after.
class TypedNames {
 public:
  void press(std::string_view key) {
    if (key.size() == 1) {
      text_ += key;
    } else if (key == "{Enter}") {
      text_ += '\n';
    } else if (key == "{Backspace}" && !text_.empty() && text_.back() != '\n') {
      text_.pop_back();
    }
  }
  // Whether a file of this name may come from the keys (DOS names are case-blind).
  bool named(std::string_view name) const { return !name.empty() && upper_case(text_).find(upper_case(name)) != std::string::npos; }

 private:
  std::string text_;
};

}  // namespace test_support
