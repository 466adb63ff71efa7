#pragma once
// The window's keys: SDL reports each physical key by its position (scan code) as it goes down
// and up, so every PC key is a key of its own, Ctrl and both Shifts included, and the hotkey is
// the real Ctrl + right Shift. A few keys belong to the host, as in the terminal: F11 (snapshot),
// Ctrl+6 (Ctrl+^, the execution record), Ctrl+] (leave) and F12 (the hotkey in one key).
#include <SDL2/SDL_events.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "frontend/host_keys.h"
#include "frontend/scan_codes.h"

namespace frontend {

// The PC key at an SDL scan code; nothing for a key the PC keyboard does not have.
std::optional<KeyCode> pc_key(SDL_Scancode scancode);

// What a key event does: PC scan codes (make or break), a host action, or nothing.
std::optional<HostInput> window_key_input(const SDL_KeyboardEvent& event);

}  // namespace frontend
