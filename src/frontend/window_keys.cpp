/*
 * Turns SDL's key events into input for the host side: scan codes for the machine, or a snapshot,
 * record or leave action. window_key_input() first picks out the host's own keys (F11, F12, Ctrl+]
 * and Ctrl+6), then looks up any other key with pc_key() in a fixed table and appends its make or
 * break code. Nothing is remembered between events: SDL delivers the Ctrl state with each one. An
 * empty result means there is nothing to do for the event.
 */
#include "frontend/window_keys.h"


namespace frontend {
namespace {

// Pairs a physical key with its PC key code. SDL scancodes name positions, not letters, so the
// host's keyboard layout plays no part: on a French keyboard the key labelled A sits at
// SDL_SCANCODE_Q and yields 0x10.
struct ScancodeKey {
  SDL_Scancode scancode;
  // Some keys share a code and differ only in the second member: the main block's slash is {0x35},
  // the keypad's divide key {0x35, true}.
  KeyCode key;
};

// The US layout's main block, the function keys, the grey keys and the keypad, by position.
constexpr ScancodeKey scancode_keys[] = {
    {SDL_SCANCODE_ESCAPE, keys::esc},         {SDL_SCANCODE_1, {0x02}},
    {SDL_SCANCODE_2, {0x03}},                 {SDL_SCANCODE_3, {0x04}},
    {SDL_SCANCODE_4, {0x05}},                 {SDL_SCANCODE_5, {0x06}},
    {SDL_SCANCODE_6, {0x07}},                 {SDL_SCANCODE_7, {0x08}},
    {SDL_SCANCODE_8, {0x09}},                 {SDL_SCANCODE_9, {0x0A}},
    {SDL_SCANCODE_0, {0x0B}},                 {SDL_SCANCODE_MINUS, {0x0C}},
    {SDL_SCANCODE_EQUALS, {0x0D}},            {SDL_SCANCODE_BACKSPACE, keys::backspace},
    {SDL_SCANCODE_TAB, keys::tab},            {SDL_SCANCODE_Q, {0x10}},
    {SDL_SCANCODE_W, {0x11}},                 {SDL_SCANCODE_E, {0x12}},
    {SDL_SCANCODE_R, {0x13}},                 {SDL_SCANCODE_T, {0x14}},
    {SDL_SCANCODE_Y, {0x15}},                 {SDL_SCANCODE_U, {0x16}},
    {SDL_SCANCODE_I, {0x17}},                 {SDL_SCANCODE_O, {0x18}},
    {SDL_SCANCODE_P, {0x19}},                 {SDL_SCANCODE_LEFTBRACKET, {0x1A}},
    {SDL_SCANCODE_RIGHTBRACKET, {0x1B}},      {SDL_SCANCODE_RETURN, keys::enter},
    {SDL_SCANCODE_LCTRL, keys::left_ctrl},    {SDL_SCANCODE_A, {0x1E}},
    {SDL_SCANCODE_S, {0x1F}},                 {SDL_SCANCODE_D, {0x20}},
    {SDL_SCANCODE_F, {0x21}},                 {SDL_SCANCODE_G, {0x22}},
    {SDL_SCANCODE_H, {0x23}},                 {SDL_SCANCODE_J, {0x24}},
    {SDL_SCANCODE_K, {0x25}},                 {SDL_SCANCODE_L, {0x26}},
    {SDL_SCANCODE_SEMICOLON, {0x27}},         {SDL_SCANCODE_APOSTROPHE, {0x28}},
    {SDL_SCANCODE_GRAVE, {0x29}},             {SDL_SCANCODE_LSHIFT, keys::left_shift},
    {SDL_SCANCODE_BACKSLASH, {0x2B}},         {SDL_SCANCODE_Z, {0x2C}},
    {SDL_SCANCODE_X, {0x2D}},                 {SDL_SCANCODE_C, {0x2E}},
    {SDL_SCANCODE_V, {0x2F}},                 {SDL_SCANCODE_B, {0x30}},
    {SDL_SCANCODE_N, {0x31}},                 {SDL_SCANCODE_M, {0x32}},
    {SDL_SCANCODE_COMMA, {0x33}},             {SDL_SCANCODE_PERIOD, {0x34}},
    {SDL_SCANCODE_SLASH, {0x35}},             {SDL_SCANCODE_RSHIFT, keys::right_shift},
    {SDL_SCANCODE_KP_MULTIPLY, {0x37}},       {SDL_SCANCODE_LALT, keys::left_alt},
    {SDL_SCANCODE_SPACE, {0x39}},             {SDL_SCANCODE_CAPSLOCK, {0x3A}},
    {SDL_SCANCODE_F1, keys::function(1)},     {SDL_SCANCODE_F2, keys::function(2)},
    {SDL_SCANCODE_F3, keys::function(3)},     {SDL_SCANCODE_F4, keys::function(4)},
    {SDL_SCANCODE_F5, keys::function(5)},     {SDL_SCANCODE_F6, keys::function(6)},
    {SDL_SCANCODE_F7, keys::function(7)},     {SDL_SCANCODE_F8, keys::function(8)},
    {SDL_SCANCODE_F9, keys::function(9)},     {SDL_SCANCODE_F10, keys::function(10)},
    {SDL_SCANCODE_NUMLOCKCLEAR, {0x45}},      {SDL_SCANCODE_SCROLLLOCK, {0x46}},
    {SDL_SCANCODE_KP_7, {0x47}},              {SDL_SCANCODE_KP_8, {0x48}},
    {SDL_SCANCODE_KP_9, {0x49}},              {SDL_SCANCODE_KP_MINUS, {0x4A}},
    {SDL_SCANCODE_KP_4, {0x4B}},              {SDL_SCANCODE_KP_5, {0x4C}},
    {SDL_SCANCODE_KP_6, {0x4D}},              {SDL_SCANCODE_KP_PLUS, {0x4E}},
    {SDL_SCANCODE_KP_1, {0x4F}},              {SDL_SCANCODE_KP_2, {0x50}},
    {SDL_SCANCODE_KP_3, {0x51}},              {SDL_SCANCODE_KP_0, {0x52}},
    {SDL_SCANCODE_KP_PERIOD, {0x53}},         {SDL_SCANCODE_NONUSBACKSLASH, {0x56}},
    {SDL_SCANCODE_KP_ENTER, {0x1C, true}},    {SDL_SCANCODE_RCTRL, keys::right_ctrl},
    {SDL_SCANCODE_KP_DIVIDE, {0x35, true}},   {SDL_SCANCODE_RALT, keys::right_alt},
    {SDL_SCANCODE_HOME, keys::home},          {SDL_SCANCODE_UP, keys::up},
    {SDL_SCANCODE_PAGEUP, keys::page_up},     {SDL_SCANCODE_LEFT, keys::left},
    {SDL_SCANCODE_RIGHT, keys::right},        {SDL_SCANCODE_END, keys::end},
    {SDL_SCANCODE_DOWN, keys::down},          {SDL_SCANCODE_PAGEDOWN, keys::page_down},
    {SDL_SCANCODE_INSERT, keys::insert},      {SDL_SCANCODE_DELETE, keys::del},
    {SDL_SCANCODE_LGUI, {0x5B, true}},        {SDL_SCANCODE_RGUI, {0x5C, true}},
    {SDL_SCANCODE_APPLICATION, {0x5D, true}},
};

}  // namespace

// Keys missing from the table, such as Print Screen and Pause, give nothing. F11 and F12 are
// missing as well, since window_key_input() deals with them before it looks here.
std::optional<KeyCode> pc_key(SDL_Scancode scancode) {
  for (const auto& entry : scancode_keys)
    if (entry.scancode == scancode) return entry.key;
  return std::nullopt;
}

std::optional<HostInput> window_key_input(const SDL_KeyboardEvent& event) {
  const bool down = event.type == SDL_KEYDOWN;
  const SDL_Scancode scancode = event.keysym.scancode;
  if (scancode == SDL_SCANCODE_F11) {
    // Auto-repeat is dropped, so holding the key asks for one snapshot, and the release is
    // swallowed here too.
    if (!down || event.repeat) return std::nullopt;
    return HostInput{HostAction::snapshot, {}};
  }
  if (scancode == SDL_SCANCODE_F12) {
    if (!down || event.repeat) return std::nullopt;
    // One F12 press sends the whole hotkey sequence at once; its release adds nothing.
    return HostInput{HostAction::keys, hotkey_scan_codes()};
  }
  // Must come before the table lookup, which would type the bracket into the machine; without Ctrl
  // the key falls through to it. The Ctrl press was an event of its own and has already gone to
  // the machine.
  if (scancode == SDL_SCANCODE_RIGHTBRACKET && (event.keysym.mod & KMOD_CTRL) != 0) {
    if (!down) return std::nullopt;
    return HostInput{HostAction::leave, {}};
  }
  // Ctrl+6 is Ctrl+^ on the US layout, the terminal's record key.
  if (scancode == SDL_SCANCODE_6 && (event.keysym.mod & KMOD_CTRL) != 0) {
    // The record action is a switch, so a repeat while the key is held would undo it.
    if (!down || event.repeat) return std::nullopt;
    return HostInput{HostAction::record, {}};
  }
  const std::optional<KeyCode> key = pc_key(scancode);
  if (!key) return std::nullopt;
  HostInput input;
  // Auto-repeated presses are not filtered here: each adds another make code, as a PC keyboard
  // does for a held key, and the release adds one break.
  if (down)
    append_make(input.scan_codes, *key);
  else
    append_break(input.scan_codes, *key);
  return input;
}

}  // namespace frontend
