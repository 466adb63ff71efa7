#pragma once
// The records of one loaded copy of MEMSNAT, read and written where its handlers read them: in
// the copy's own memory, at the offsets of image_layout.h. Each copy has its own, so a second
// copy loaded on top of the first keeps apart from it.
#include <cstdint>

#include "platform/memory.h"

namespace resident {

using platform::FarAddress;

// The registers a trigger condition can name, in the order of the form and of the records.
enum class Register : std::uint8_t { ax, bx, cx, dx, si, di, bp, es, ds };
inline constexpr int register_count = 9;

struct RegisterCondition {
  std::uint8_t enabled = 0;  // 1 once the register's field was filled in; never reset
  std::uint16_t value = 0;
  constexpr bool operator==(const RegisterCondition&) const = default;
};

// Words and far addresses of one copy's segment.
class CopyMemory {
 public:
  CopyMemory(platform::Memory& memory, std::uint16_t segment) : memory_(&memory), segment_(segment) {}
  std::uint16_t segment() const { return segment_; }
  std::uint8_t byte(std::uint16_t offset) const { return memory_->read8(segment_, offset); }
  std::uint16_t word(std::uint16_t offset) const { return memory_->read16(segment_, offset); }
  FarAddress far(std::uint16_t offset) const {
    return {word(static_cast<std::uint16_t>(offset + 2)), word(offset)};
  }
  void set_byte(std::uint16_t offset, std::uint8_t value) { memory_->write8(segment_, offset, value); }
  void set_word(std::uint16_t offset, std::uint16_t value) { memory_->write16(segment_, offset, value); }
  void set_far(std::uint16_t offset, FarAddress value) {
    set_word(offset, value.offset);
    set_word(static_cast<std::uint16_t>(offset + 2), value.segment);
  }

 private:
  platform::Memory* memory_;
  std::uint16_t segment_;
};

// The form's conditions and the trigger interrupt, read by trigger_handler.
class TriggerTable {
 public:
  explicit TriggerTable(CopyMemory copy) : copy_(copy) {}
  RegisterCondition condition(Register r) const;
  void set_condition(Register r, RegisterCondition condition);
  std::uint16_t interrupt_number() const;
  void set_interrupt_number(std::uint16_t number);
  std::uint16_t trigger_given() const;
  void set_trigger_given(std::uint16_t given);

 private:
  CopyMemory copy_;
};

// The caller's registers at the last call of the trigger interrupt, as trigger_handler stored
// them.
class CapturedRegisters {
 public:
  explicit CapturedRegisters(CopyMemory copy) : copy_(copy) {}
  std::uint16_t value(Register r) const;

 private:
  CopyMemory copy_;
};

// What the installation left for the handlers and the uninstall.
class ResidentState {
 public:
  explicit ResidentState(CopyMemory copy) : copy_(copy) {}
  FarAddress indos_flag() const;
  void set_indos_flag(FarAddress address);
  FarAddress previous_keyboard_vector() const;
  void set_previous_keyboard_vector(FarAddress vector);
  FarAddress previous_trigger_vector() const;
  void set_previous_trigger_vector(FarAddress vector);
  std::uint16_t trigger_hooked() const;
  void set_trigger_hooked(std::uint16_t hooked);
  std::uint16_t popup_open() const;
  void set_popup_open(std::uint16_t open);
  // The DOS idle interrupt (28h) and the timer (08h), hooked for a hotkey that had to wait.
  FarAddress previous_idle_vector() const;
  void set_previous_idle_vector(FarAddress vector);
  FarAddress previous_timer_vector() const;
  void set_previous_timer_vector(FarAddress vector);
  // Timer ticks a hotkey that found DOS busy still waits for its pop-up; 0 when none waits.
  std::uint16_t popup_pending() const;

 private:
  CopyMemory copy_;
};

// One copy's image: its records and the fixed things the host part needs from it.
class ResidentImage {
 public:
  ResidentImage(platform::Memory& memory, std::uint16_t segment) : copy_(memory, segment) {}

  std::uint16_t segment() const { return copy_.segment(); }
  // The signature where the layout puts it: the image is the one this layout describes.
  bool is_memsnat() const;

  TriggerTable trigger_table() const { return TriggerTable(copy_); }
  CapturedRegisters captured_registers() const { return CapturedRegisters(copy_); }
  ResidentState resident_state() const { return ResidentState(copy_); }

  FarAddress hotkey_handler() const;
  FarAddress trigger_handler() const;
  FarAddress idle_handler() const;
  FarAddress timer_handler() const;
  // Where the host hands names and data to DOS, inside the copy's own block.
  FarAddress transfer_area() const;
  std::uint16_t psp_segment() const;
  // Set by a confirmed uninstall: the handler that opened the pop-up releases the block as
  // its last act.
  bool release_on_return() const;
  void set_release_on_return(bool release);

 private:
  CopyMemory copy_;
};

}  // namespace resident
