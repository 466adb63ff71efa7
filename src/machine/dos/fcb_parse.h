#pragma once
// 29h, parse a file name into an FCB: the parser behind nearly every command line of the first DOS
// programs, and behind the two FCBs that exec puts into a new PSP. Pure: text in, fields out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "machine/dos/dos_name.h"

namespace machine::dos {

namespace parse_flag {
inline constexpr std::uint8_t skip_separators = 0x01;  // scan off one leading separator (: . ; , = +)
inline constexpr std::uint8_t keep_drive = 0x02;       // no drive in the text: leave the drive byte
inline constexpr std::uint8_t keep_name = 0x04;        // no name in the text: leave the name field
inline constexpr std::uint8_t keep_extension = 0x08;   // no extension in the text: leave it
}  // namespace parse_flag

inline constexpr std::uint8_t parse_no_wildcards = 0x00;
inline constexpr std::uint8_t parse_wildcards = 0x01;
inline constexpr std::uint8_t parse_bad_drive = 0xFF;

struct FcbFields {
  std::uint8_t drive = 0;  // 0 = the current drive, 1 = A:, ...
  FcbName name{};
};

struct ParsedFcbName {
  std::size_t consumed_bytes = 0;  // where parsing stopped: the terminator after the name
  std::uint8_t result = parse_no_wildcards;
};

// Parses from the start of `text` into `fields` (which keep what the flags keep). Only C: is a
// drive here; another letter gives parse_bad_drive, and the name is parsed all the same.
ParsedFcbName parse_fcb_name(std::string_view text, std::uint8_t flags, FcbFields& fields);

}  // namespace machine::dos
