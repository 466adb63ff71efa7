#pragma once
// The range the address dialog keeps between dialogs and pop-ups, and the ripper reads.
#include <cstdint>

namespace memtools {

// What the user entered last. It lives once per loaded copy of the tool and is zero when the copy
// starts; a field changes only when the user types it, so the values carry over from one run,
// dialog and pop-up to the next although a new dialog shows its fields empty.
struct RipRange {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  // A length in bytes for dump and find, a number of instructions for code, the end offset for rip.
  std::uint16_t end_or_length = 0;
};

}  // namespace memtools
