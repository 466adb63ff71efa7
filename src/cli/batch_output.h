#pragma once
// Where the batch dump and find print: a console whose cells go to standard output as UTF-8,
// code page 437 mapped to Unicode as in the headless screen dump, so every glyph the tool shows
// in the character column reads the same in a terminal and no byte of memory reaches it as a
// control code.
#include "console/stream_console.h"

namespace cli {

console::StreamConsole standard_output_console();

}  // namespace cli
