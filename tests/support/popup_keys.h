#pragma once
// The keys a random user presses in the pop-up: the hotkey, the menu and dialog keys, hex digits,
// the letters the menus and file names take, and the search pattern's quote, weighted towards
// Enter, Esc and Down so that random sequences get somewhere.
#include <array>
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

}  // namespace test_support
