#include "cli/batch_output.h"

#include <cstdio>
#include <string>

#include "frontend/cp437.h"

namespace cli {

memtools::ColumnStreamConsole standard_output_console() {
  return memtools::ColumnStreamConsole([](std::string_view bytes) {
    std::string utf8;
    utf8.reserve(bytes.size() * 3);
    for (const char c : bytes) {
      if (c == '\n')
        utf8 += '\n';
      else
        frontend::append_utf8(utf8, frontend::cp437_to_unicode(static_cast<std::uint8_t>(c)));
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  });
}

}  // namespace cli
