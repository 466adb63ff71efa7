#pragma once
// Where the address dialog, the output area and the search put their frames, texts and fields.
// Frames are 0-based screen cells; texts and fields are 1-based console positions of the whole
// screen, or of the window where one is named.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/frame.h"
#include "console/menu.h"

namespace memtools {

struct ConsoleWindow {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The address dialog.
inline constexpr console::Frame dialog_frame{15, 5, 41, 10};
inline constexpr std::array<console::ScreenText, 4> dialog_lines{{
    {17, 7, "Give me a segment:"},
    {17, 8, "Give me an offset:"},
    {17, 9, "Give me a length :"},
    {17, 10, "Do it!"},
}};
// In rip mode the third value is the end offset, and the line says so.
inline constexpr console::ScreenText rip_third_line{17, 9, "Give me an offset:"};
inline constexpr console::MenuGeometry dialog_menu{16, 6, 3, 25, 1};
inline constexpr int do_it_item = 3;
// The three fields: column 35 of rows 7 to 9, six cells blanked before each entry.
inline constexpr int field_column = 35;
inline constexpr int first_field_row = 7;
inline constexpr std::string_view field_blanks = "      ";
// Four hexadecimal digits.
inline constexpr std::uint8_t field_capacity = 5;

// The rip's output file name and the search string share one prompt box.
inline constexpr console::Frame prompt_frame{12, 6, 64, 9};
inline constexpr console::ScreenText file_name_label{31, 8, "Output file name:"};
inline constexpr console::ScreenText search_label{33, 8, "Search string:"};
inline constexpr int prompt_entry_column = 15;
inline constexpr int prompt_entry_row = 9;
// 47 characters; the bytes cleared before the entry, so the text is followed by zeros.
inline constexpr std::uint8_t prompt_capacity = 48;
inline constexpr std::size_t prompt_cleared_bytes = 50;

// The output area of the dump view, the code view and the rip: 75 columns by 17 rows.
inline constexpr console::Frame output_frame{1, 3, 78, 21};
inline constexpr ConsoleWindow output_window{4, 5, 78, 21};
// The search shows each hit in a smaller box.
inline constexpr console::Frame hit_frame{1, 3, 78, 10};
inline constexpr ConsoleWindow hit_window{4, 5, 78, 11};
inline constexpr ConsoleWindow whole_screen{1, 1, 80, 25};

inline constexpr std::string_view any_key = "(Any key)";
inline constexpr int any_key_column = 34;

}  // namespace memtools
