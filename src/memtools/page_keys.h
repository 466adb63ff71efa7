#pragma once
// The views' page rule: after each full page a key; Esc ends the view, any other goes on.
#include "console/keys.h"
#include "memtools/dump_lines.h"
#include "platform/services.h"

namespace memtools {

inline PageEnd page_end_by_key(platform::Services& services) {
  return [&services] { return console::read_key(services) != console::key::esc; };
}

}  // namespace memtools
