#pragma once
// The lines of the hex dump, which the dump view, the search's hit view and the batch commands
// print alike: "SSSS:OOOO ", sixteen cells "%02X" and a blank (a "-" after the eighth), and from
// column 59 the bytes as characters.
#include <cstdint>
#include <functional>
#include <optional>

#include "console/console.h"
#include "platform/memory.h"

namespace memtools {

inline constexpr int dump_bytes_per_line = 16;
inline constexpr int dump_character_column = 59;
inline constexpr int lines_per_page = 16;

// Called after every sixteenth line; false ends the output there (Esc at a page end).
using PageEnd = std::function<bool()>;

// The character shown for a byte in the character column: the bytes that would move the cursor,
// sound the bell or show as blanks (00h, 07h, 08h, 09h, 0Ah, 0Dh, FFh) become ".".
std::uint8_t dump_glyph(std::uint8_t byte);

// Prints `length` bytes from `start`, 16 a line, at the console cursor in the console's
// attribute. Each byte's offset is taken modulo 10000h, so a stretch runs on at offset 0000h of
// the same segment. Without `page_end` nothing pauses. With `hit_length`, the first hit_length
// bytes are coloured light cyan, the rest white.
void print_dump_lines(console::Console& console, const platform::Memory& memory,
                      platform::FarAddress start, std::uint32_t length, const PageEnd& page_end,
                      std::optional<std::uint16_t> hit_length = std::nullopt);

}  // namespace memtools
