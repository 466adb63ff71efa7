#include "console/swap_file.h"

#include "console/video_page.h"

namespace console {

namespace {
constexpr std::uint8_t read_write_access = 2;
constexpr std::uint32_t record_bytes = text_page_bytes;
}  // namespace

// None of the results are reported: a swap file that cannot be written only means that screens
// do not come back. But every step after the open uses the handle that this open returned, and
// none is taken when the open failed: a stale handle number may belong to a file of the
// interrupted program.

void swap_reset(platform::Services& services) {
  const platform::DosResult created = services.dos_create(swap_file_name);
  if (created.ok()) services.dos_close(created.ax);
}

void screen_push(SwapFile& swap, platform::Services& services) {
  const platform::DosResult opened = services.dos_open(swap_file_name, read_write_access);
  const std::uint32_t position = std::uint32_t{swap.swap_depth} * record_bytes;
  // The depth moves whatever the outcome, so later pushes and pops stay paired.
  ++swap.swap_depth;
  if (!opened.ok()) return;
  const std::uint16_t handle = opened.ax;
  // A record written at the wrong place would overwrite a screen still on the stack.
  if (services.dos_seek(handle, position).ok())
    services.dos_write(handle, text_page, text_page_bytes);
  services.dos_close(handle);
}

void screen_pop(SwapFile& swap, platform::Services& services) {
  const platform::DosResult opened = services.dos_open(swap_file_name, read_write_access);
  --swap.swap_depth;
  if (!opened.ok()) return;
  const std::uint16_t handle = opened.ax;
  // Right after the open the file position is already the start, where record 0 lies.
  const bool placed = swap.swap_depth == 0 ||
                      services.dos_seek(handle, std::uint32_t{swap.swap_depth} * record_bytes).ok();
  if (placed) services.dos_read(handle, text_page, text_page_bytes);
  services.dos_close(handle);
}

void swap_delete(platform::Services& services) { services.dos_delete(swap_file_name); }

}  // namespace console
