#pragma once
// The tool's screens as a user sees them, drawn by hand from their layout: the installer form,
// the pop-up's main menu, the Show submenu and the uninstall confirmation, characters and
// attributes (letters as in screen_picture.h). The scripted tests and the sessions in the
// machine both hold the screen against these.
#include <string>
#include <string_view>
#include <vector>

#include "../support/screen_picture.h"

namespace tool_screens {

// The installer form, laid over whatever was on the screen: characters from cell (3, 5) ...
inline const std::vector<std::string_view> form_text = {
    "■─────────■",
    "│AX=      │",
    "│BX=      │",
    "│CX=      │",
    "│DX=      │",
    "│SI=      │",
    "│DI=      │",
    "│BP=      │",
    "│ES=      │",
    "│DS=      │",
    "│INT=     │",
    "│Load...  │",
    "■─────────■"};
// ... and attributes from cell (2, 5), with the bar on "AX=".
inline const std::vector<std::string_view> form_attributes = {
    "~cbbbbbbbbbc",
    "sbHHHHHHHHHb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "sbbbbbbbbbbb",
    "scbbbbbbbbbc",
    "ssssssssss"};

// The pop-up clears the whole screen to black first, so its screens are whole pages.
inline std::string main_menu_text() {
  return test_support::page_with(' ', 5, 5,
                                 {"■──────────────■",
                                  "│     Rip      │",
                                  "│              │",
                                  "│     Find     │",
                                  "│              │",
                                  "│     Show     │",
                                  "│              │",
                                  "│    UnInst    │",
                                  "│              │",
                                  "│     Exit     │",
                                  "■──────────────■"});
}

// With the bar on item `bar` (0 Rip .. 4 Exit) and the rows it left at rest.
inline std::string main_menu_attributes(int bar = 0) {
  std::string page = test_support::page_with(' ', 4, 5,
                                             {"~cbbbbbbbbbbbbbbc",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "sbbbbbbbbbbbbbbbb",
                                              "scbbbbbbbbbbbbbbc",
                                              "sssssssssssssss"});
  return test_support::overlay(page, 6, 6 + 2 * bar, {"HHHHHHHHHHHHHH"});
}

// The Show submenu over the main menu, chosen with the bar moved down twice: the shadow keeps
// the characters under it (the F of Find, the S of Show).
inline std::string show_submenu_text() {
  return test_support::page_with(' ', 5, 5,
                                 {"■──────────────■",
                                  "│     Rip      │",
                                  "│      ■────■  │",
                                  "│     F│Dump│  │",
                                  "│      │Code│  │",
                                  "│     S■────■  │",
                                  "│              │",
                                  "│    UnInst    │",
                                  "│              │",
                                  "│     Exit     │",
                                  "■──────────────■"});
}

inline std::string show_submenu_attributes() {
  return test_support::page_with(' ', 4, 5,
                                 {"~cbbbbbbbbbbbbbbc",
                                  "sbbbbbbbbbbbbbbbb",
                                  "sbbbbbbbcbbbbcbbb",
                                  "sbbbbbbsbHHHHbbbb",
                                  "sbbbbbbsbbbbbbbbb",
                                  "sbHHHHHscbbbbcHHb",
                                  "sbbbbbbsssssbbbbb",
                                  "sbbbbbbbbbbbbbbbb",
                                  "sbbbbbbbbbbbbbbbb",
                                  "sbbbbbbbbbbbbbbbb",
                                  "scbbbbbbbbbbbbbbc",
                                  "sssssssssssssss"});
}

// The uninstall confirmation over the main menu, chosen on "UnInst", the bar on "Yes".
inline std::string confirmation_text() {
  return test_support::page_with(' ', 5, 5,
                                 {"■──────────────■",
                                  "│     Rip      │",
                                  "│      ■──────────■",
                                  "│     F│Uninstall?│",
                                  "│      │Yes       │",
                                  "│     S│No        │",
                                  "│      ■──────────■",
                                  "│    UnInst    │",
                                  "│              │",
                                  "│     Exit     │",
                                  "■──────────────■"});
}

inline std::string confirmation_attributes() {
  return test_support::page_with(' ', 4, 5,
                                 {"~cbbbbbbbbbbbbbbc",
                                  "sbbbbbbbbbbbbbbbb",
                                  "sbbbbbbbcbbbbbbbbbbc",
                                  "sbbbbbbsbbbbbbbbbbbb",
                                  "sbbbbbbsbHHHHHHHHHHb",
                                  "sbbbbbbsbbbbbbbbbbbb",
                                  "sbbbbbbscbbbbbbbbbbc",
                                  "sbHHHHHsssssssssss",
                                  "sbbbbbbbbbbbbbbbb",
                                  "sbbbbbbbbbbbbbbbb",
                                  "scbbbbbbbbbbbbbbc",
                                  "sssssssssssssss"});
}

}  // namespace tool_screens
