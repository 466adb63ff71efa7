// int 16h: the keyboard services, reading the BIOS buffer that int 09h fills.
// Functions 00h-02h are the original ones and hide what only a 101-key keyboard gives; 10h-12h
// hand out every key as it is stored.
#include "machine/bios/bios_data_area.h"
#include "machine/bios/key_table.h"
#include "machine/bios/keyboard_buffer.h"
#include "machine/bios/services.h"
#include "machine/bios/stacked_flags.h"

namespace machine::bios {

namespace {

constexpr std::uint8_t last_original_scan = 0x84;  // scan codes above it came with the 101-key keyboard

std::uint8_t scan_of(std::uint16_t key) { return static_cast<std::uint8_t>(key >> 8); }
std::uint8_t ascii_of(std::uint16_t key) { return static_cast<std::uint8_t>(key); }

// A stored key as an original-function caller sees it, or nothing for a key it would not know.
std::optional<std::uint16_t> as_original_key(std::uint16_t key) {
  const std::uint8_t scan = scan_of(key);
  const std::uint8_t ascii = ascii_of(key);
  if (scan == grey_key_scan) {
    // The grey Enter and slash read as their main-block twins.
    const std::uint8_t twin = (ascii == '\r' || ascii == '\n') ? 0x1C : 0x35;
    return static_cast<std::uint16_t>(twin << 8 | ascii);
  }
  if (scan > last_original_scan || (ascii == enhanced_only_ascii && scan != 0)) return std::nullopt;
  if (ascii == grey_key_ascii && scan != 0) return static_cast<std::uint16_t>(key & 0xFF00);
  return key;
}

// A stored key as an enhanced-function caller sees it.
std::uint16_t as_enhanced_key(std::uint16_t key) {
  if (ascii_of(key) == enhanced_only_ascii && scan_of(key) != 0)
    return static_cast<std::uint16_t>(key & 0xFF00);
  return key;
}

// The first key an original-function caller would see, dropping those it would not.
std::optional<std::uint16_t> next_original_key(KeyboardBuffer& buffer) {
  while (const auto key = buffer.peek()) {
    if (const auto seen = as_original_key(*key)) return seen;
    buffer.pop();
  }
  return std::nullopt;
}

TrapResult read_key(platform::Memory& memory, Registers& regs) {
  KeyboardBuffer buffer(memory);
  const auto key = next_original_key(buffer);
  if (!key) return TrapResult::wait;  // the CPU idles with interrupts on until int 09h brings a key
  buffer.pop();
  regs.set_ax(*key);
  return TrapResult::done;
}

TrapResult read_enhanced_key(platform::Memory& memory, Registers& regs) {
  const auto key = KeyboardBuffer(memory).pop();
  if (!key) return TrapResult::wait;
  regs.set_ax(as_enhanced_key(*key));
  return TrapResult::done;
}

void report_key(platform::Memory& memory, Registers& regs, std::optional<std::uint16_t> key) {
  if (key) regs.set_ax(*key);
  set_stacked_flag(memory, regs, flag::zero, !key.has_value());
}

TrapResult check_key(platform::Memory& memory, Registers& regs) {
  KeyboardBuffer buffer(memory);
  report_key(memory, regs, next_original_key(buffer));
  return TrapResult::done;
}

TrapResult check_enhanced_key(platform::Memory& memory, Registers& regs) {
  const auto key = KeyboardBuffer(memory).peek();
  report_key(memory, regs, key ? std::optional(as_enhanced_key(*key)) : std::nullopt);
  return TrapResult::done;
}

TrapResult shift_flags(platform::Memory& memory, Registers& regs) {
  regs.set_al(memory.read8(bda::segment, bda::shift_flags));
  return TrapResult::done;
}

// AH of 12h: which side's Ctrl and Alt are down, and the lock keys and SysReq held.
TrapResult enhanced_shift_flags(platform::Memory& memory, Registers& regs) {
  const std::uint8_t second = memory.read8(bda::segment, bda::shift_flags_2);
  const std::uint8_t third = memory.read8(bda::segment, bda::keyboard_flags_3);
  std::uint8_t high =
      second & (bda::shift_2::left_ctrl | bda::shift_2::left_alt | bda::shift_2::scroll_lock_held |
                bda::shift_2::num_lock_held | bda::shift_2::caps_lock_held);
  if (third & bda::keyboard_3::right_ctrl) high |= 1u << 2;
  if (third & bda::keyboard_3::right_alt) high |= 1u << 3;
  if (second & bda::shift_2::sys_req_held) high |= 1u << 7;
  regs.set_al(memory.read8(bda::segment, bda::shift_flags));
  regs.set_ah(high);
  return TrapResult::done;
}

// 05h: a program puts a key into the buffer as if typed; AL = 1 when it is full.
TrapResult store_key(platform::Memory& memory, Registers& regs) {
  regs.set_al(KeyboardBuffer(memory).push(regs.cx()) ? 0 : 1);
  return TrapResult::done;
}

constexpr FunctionTable keyboard_functions = [] {
  FunctionTable table{};
  table[0x00] = read_key;
  table[0x01] = check_key;
  table[0x02] = shift_flags;
  table[0x05] = store_key;
  table[0x10] = read_enhanced_key;
  table[0x11] = check_enhanced_key;
  table[0x12] = enhanced_shift_flags;
  return table;
}();

}  // namespace

TrapResult keyboard_service(platform::Memory& memory, Registers& regs) {
  return call_function(keyboard_functions, memory, regs);
}

}  // namespace machine::bios
