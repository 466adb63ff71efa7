/*
 * Formats printf-style text and passes it to the virtual `console_write` in a single call.
 */
#include "console/console.h"

#include <cstdio>
#include <string>

namespace console {

void Console::console_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  console_vprintf(format, args);
  va_end(args);
}

void Console::console_vprintf(const char* format, std::va_list args) {
  char small[256];
  std::va_list copy;
  // Formatting uses up a va_list, so the first pass works on a copy and leaves `args` for the
  // second.
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (needed < 0) return;
  // `needed` leaves out the terminating zero: 255 characters fit in `small`, 256 do not.
  if (static_cast<std::size_t>(needed) < sizeof small) {
    console_write(std::string_view(small, static_cast<std::size_t>(needed)));
    return;
  }
  std::string big(static_cast<std::size_t>(needed) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<std::size_t>(needed));
  console_write(big);
}

}  // namespace console
