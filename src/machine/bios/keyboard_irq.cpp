// int 09h body: one scan code (read from port 60h by the ROM entry code, passed in AL) turned into
// shift state in 0040:0017/0018/0096 and key words in the BIOS buffer, as a PC's BIOS does it.
// The prefix state lives in 0040:0096 too, so a program that hooks int 09h sees what a PC shows.
#include <array>
#include <optional>

#include "machine/bios/bios_data_area.h"
#include "machine/bios/key_table.h"
#include "machine/bios/keyboard_buffer.h"
#include "machine/bios/scan_codes.h"
#include "machine/bios/services.h"

namespace machine::bios {

namespace {

// A key whose state is kept while it is down: a modifier, or a lock key whose press toggles a lock.
struct StateKey {
  std::uint8_t make_code = 0;
  bool extended = false;
  std::uint16_t held_byte = 0;   // data area byte with the "down" bit
  std::uint8_t held_bit = 0;
  std::uint8_t toggles = 0;      // lock bit of 0040:0017 flipped by a press, 0 for none
};

constexpr std::array<StateKey, 9> state_keys{{
    {scan::left_shift, false, bda::shift_flags, bda::shift::left_shift, 0},
    {scan::right_shift, false, bda::shift_flags, bda::shift::right_shift, 0},
    {scan::ctrl, false, bda::shift_flags_2, bda::shift_2::left_ctrl, 0},
    {scan::ctrl, true, bda::keyboard_flags_3, bda::keyboard_3::right_ctrl, 0},
    {scan::alt, false, bda::shift_flags_2, bda::shift_2::left_alt, 0},
    {scan::alt, true, bda::keyboard_flags_3, bda::keyboard_3::right_alt, 0},
    {scan::caps_lock, false, bda::shift_flags_2, bda::shift_2::caps_lock_held, bda::shift::caps_lock},
    {scan::num_lock, false, bda::shift_flags_2, bda::shift_2::num_lock_held, bda::shift::num_lock},
    {scan::scroll_lock, false, bda::shift_flags_2, bda::shift_2::scroll_lock_held, bda::shift::scroll_lock},
}};

std::uint8_t read_bda(const platform::Memory& memory, std::uint16_t offset) {
  return memory.read8(bda::segment, offset);
}
void write_bda(platform::Memory& memory, std::uint16_t offset, std::uint8_t value) {
  memory.write8(bda::segment, offset, value);
}

void set_bits(platform::Memory& memory, std::uint16_t offset, std::uint8_t bits, bool on) {
  const std::uint8_t value = read_bda(memory, offset);
  write_bda(memory, offset, static_cast<std::uint8_t>(on ? (value | bits) : (value & ~bits)));
}

// 0040:0017 reports Ctrl and Alt down when either the left or the right one is.
void update_either_side_bits(platform::Memory& memory) {
  const std::uint8_t left = read_bda(memory, bda::shift_flags_2);
  const std::uint8_t right = read_bda(memory, bda::keyboard_flags_3);
  set_bits(memory, bda::shift_flags, bda::shift::ctrl,
           (left & bda::shift_2::left_ctrl) || (right & bda::keyboard_3::right_ctrl));
  set_bits(memory, bda::shift_flags, bda::shift::alt,
           (left & bda::shift_2::left_alt) || (right & bda::keyboard_3::right_alt));
}

// A key goes down or up: a held key sets or clears its bit, and a lock key's press toggles its
// lock, unless the key was already down (the keyboard repeats make codes while a key is held).
void press_or_release(platform::Memory& memory, std::uint16_t held_byte, std::uint8_t held_bit, std::uint8_t toggles,
                      bool release) {
  if (!release && toggles != 0 && (read_bda(memory, held_byte) & held_bit) == 0)
    write_bda(memory, bda::shift_flags, read_bda(memory, bda::shift_flags) ^ toggles);
  set_bits(memory, held_byte, held_bit, !release);
}

const StateKey* find_state_key(std::uint8_t make_code, bool extended) {
  for (const auto& key : state_keys)
    if (key.make_code == make_code && key.extended == extended) return &key;
  return nullptr;
}

// Takes a prefix code, or the prefix state before a key code. Returns whether the code is a key
// to act on, and whether an E0 came before it.
struct Prefixed {
  bool is_key = false;
  bool extended = false;
};

Prefixed take_prefix(platform::Memory& memory, std::uint8_t code) {
  std::uint8_t state = read_bda(memory, bda::keyboard_flags_3);
  Prefixed result;
  if (code == scan::extended_prefix) {
    state |= bda::keyboard_3::e0_prefix;
  } else if (code == scan::pause_prefix) {
    state |= bda::keyboard_3::e1_prefix;
  } else if (state & bda::keyboard_3::e1_prefix) {
    // Pause sends E1 1D 45 (and the same with break codes): swallowed up to the 45, no pause here.
    if ((code & ~scan::break_bit) == scan::num_lock)
      state &= static_cast<std::uint8_t>(~bda::keyboard_3::e1_prefix);
  } else {
    result = {true, (state & bda::keyboard_3::e0_prefix) != 0};
    state &= static_cast<std::uint8_t>(~bda::keyboard_3::e0_prefix);
  }
  write_bda(memory, bda::keyboard_flags_3, state);
  return result;
}

// The keypad's digit keys (the white ones, without E0h): 7 8 9 / 4 5 6 / 1 2 3 / 0.
std::optional<std::uint8_t> keypad_digit(std::uint8_t make_code, bool extended) {
  constexpr std::array<std::uint8_t, 10> digit_keys = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                       0x4C, 0x4D, 0x47, 0x48, 0x49};
  if (extended) return std::nullopt;
  for (std::uint8_t digit = 0; digit < digit_keys.size(); ++digit)
    if (digit_keys[digit] == make_code) return digit;
  return std::nullopt;
}

bool alt_down(const platform::Memory& memory) { return (read_bda(memory, bda::shift_flags) & bda::shift::alt) != 0; }

}  // namespace

TrapResult keyboard_irq_service(platform::Memory& memory, Registers& regs) {
  const std::uint8_t code = regs.al();
  const Prefixed prefixed = take_prefix(memory, code);
  if (!prefixed.is_key) return TrapResult::done;
  const bool release = (code & scan::break_bit) != 0;
  const auto make_code = static_cast<std::uint8_t>(code & ~scan::break_bit);
  const bool extended = prefixed.extended;
  // With Num Lock on, the keyboard wraps grey keys in E0 2A / E0 AA; they are no Shift presses.
  if (extended && (make_code == scan::left_shift || make_code == scan::right_shift)) return TrapResult::done;

  if (const StateKey* key = find_state_key(make_code, extended)) {
    const bool alt_before = alt_down(memory);
    press_or_release(memory, key->held_byte, key->held_bit, key->toggles, release);
    update_either_side_bits(memory);
    // Alt with digits typed on the keypad gives the character of that decimal code once Alt is
    // let go; a code of 0 gives nothing.
    if (alt_before && !alt_down(memory)) {
      const std::uint8_t typed = read_bda(memory, bda::alt_keypad);
      write_bda(memory, bda::alt_keypad, 0);
      if (typed != 0) KeyboardBuffer(memory).push(typed);
    } else if (!alt_before && alt_down(memory)) {
      write_bda(memory, bda::alt_keypad, 0);
    }
    return TrapResult::done;
  }
  if (const auto digit = keypad_digit(make_code, extended); digit && alt_down(memory)) {
    if (!release) {
      const std::uint8_t typed = read_bda(memory, bda::alt_keypad);
      write_bda(memory, bda::alt_keypad, static_cast<std::uint8_t>(typed * 10 + *digit));
    }
    return TrapResult::done;
  }
  if (make_code == scan::insert && release) {
    set_bits(memory, bda::shift_flags_2, bda::shift_2::insert_held, false);
    return TrapResult::done;
  }
  if (release) return TrapResult::done;

  const auto key = translate_key(make_code, extended, read_bda(memory, bda::shift_flags));
  if (!key) return TrapResult::done;
  // Ins toggles insert mode when it types Ins, not when Num Lock makes it the digit 0.
  if (make_code == scan::insert && (*key & 0xFF) != '0')
    press_or_release(memory, bda::shift_flags_2, bda::shift_2::insert_held, bda::shift::insert, false);
  KeyboardBuffer(memory).push(*key);
  return TrapResult::done;
}

}  // namespace machine::bios
