#pragma once
// What a resident tool tells the front end while its pop-up is open: the registers of the program
// the pop-up interrupted (for the status line and the snapshots). None while no pop-up is open.
#include <functional>
#include <optional>

#include "machine/registers.h"

namespace machine {

using InterruptedProgramQuery = std::function<std::optional<Registers>()>;

}  // namespace machine
