#pragma once
// Whole screens saved in a file, as a stack of 4000-byte records, so that the pop-up's layers can
// draw over each other and be taken back without holding screens in the resident memory.
#include <cstdint>
#include <string_view>

#include "platform/services.h"

namespace console {

// In the current directory of the interrupted program's current drive.
inline constexpr std::string_view swap_file_name = "qxvswap.$$$";

struct SwapFile {
  std::uint16_t swap_depth = 0;  // records on the stack; the next push writes this one
};

// Creates the swap file empty (or truncates it) and closes it. The caller sets swap_depth to 0.
void swap_reset(platform::Services& services);
// Appends the text page as record swap_depth; swap_depth goes up by one whatever happens.
void screen_push(SwapFile& swap, platform::Services& services);
// Brings record swap_depth - 1 back into the text page; swap_depth goes down by one.
void screen_pop(SwapFile& swap, platform::Services& services);
// Deletes the swap file, at the end of a pop-up.
void swap_delete(platform::Services& services);

}  // namespace console
