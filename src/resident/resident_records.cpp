/*
 * Maps typed getters and setters onto the bytes of one loaded copy, at the offsets of the image
 * layout. Nothing is cached: a getter reads the copy's memory at the call, so a value written
 * through one view is seen at once through another view of the same segment. The installer fills
 * these records, the uninstall reads them back, and the image view supplies the handler addresses
 * that both compare or put in the vectors.
 */
#include "resident/resident_records.h"

#include "resident/image_layout.h"

namespace resident {

namespace {
// The enum's order is the order of the records: di is 5, so its condition starts five records
// after the start of the table.
std::uint16_t condition_offset(Register r) {
  return static_cast<std::uint16_t>(image::trigger_table +
                                    static_cast<int>(r) * image::condition_bytes);
}
}  // namespace

// A condition is an enabled byte followed directly by its value word, hence the word at one past
// the start.
RegisterCondition TriggerTable::condition(Register r) const {
  const std::uint16_t at = condition_offset(r);
  return {copy_.byte(at), copy_.word(static_cast<std::uint16_t>(at + 1))};
}
void TriggerTable::set_condition(Register r, RegisterCondition condition) {
  const std::uint16_t at = condition_offset(r);
  copy_.set_byte(at, condition.enabled);
  copy_.set_word(static_cast<std::uint16_t>(at + 1), condition.value);
}
std::uint16_t TriggerTable::interrupt_number() const { return copy_.word(image::interrupt_number); }
// The full word is kept although the installer and the uninstall narrow it to a byte: FFF8h stays
// FFF8h here and selects vector F8h.
void TriggerTable::set_interrupt_number(std::uint16_t number) {
  copy_.set_word(image::interrupt_number, number);
}
std::uint16_t TriggerTable::trigger_given() const { return copy_.word(image::trigger_given); }
void TriggerTable::set_trigger_given(std::uint16_t given) { copy_.set_word(image::trigger_given, given); }

// Plain words without an enabled byte, so es, number 7, lies 14 bytes in.
std::uint16_t CapturedRegisters::value(Register r) const {
  return copy_.word(static_cast<std::uint16_t>(image::captured_registers + static_cast<int>(r) * 2));
}

FarAddress ResidentState::indos_flag() const { return copy_.far(image::indos_flag); }
void ResidentState::set_indos_flag(FarAddress address) { copy_.set_far(image::indos_flag, address); }
FarAddress ResidentState::previous_keyboard_vector() const {
  return copy_.far(image::previous_keyboard_vector);
}
void ResidentState::set_previous_keyboard_vector(FarAddress vector) {
  copy_.set_far(image::previous_keyboard_vector, vector);
}
// Meaningful when trigger_hooked is 1: the installer stores this vector just before it sets that
// mark, and skips both when no trigger was given.
FarAddress ResidentState::previous_trigger_vector() const {
  return copy_.far(image::previous_trigger_vector);
}
void ResidentState::set_previous_trigger_vector(FarAddress vector) {
  copy_.set_far(image::previous_trigger_vector, vector);
}
std::uint16_t ResidentState::trigger_hooked() const { return copy_.word(image::trigger_hooked); }
void ResidentState::set_trigger_hooked(std::uint16_t hooked) {
  copy_.set_word(image::trigger_hooked, hooked);
}
std::uint16_t ResidentState::popup_open() const { return copy_.word(image::popup_open); }
void ResidentState::set_popup_open(std::uint16_t open) { copy_.set_word(image::popup_open, open); }
FarAddress ResidentState::previous_idle_vector() const { return copy_.far(image::previous_idle_vector); }
void ResidentState::set_previous_idle_vector(FarAddress vector) {
  copy_.set_far(image::previous_idle_vector, vector);
}
FarAddress ResidentState::previous_timer_vector() const { return copy_.far(image::previous_timer_vector); }
void ResidentState::set_previous_timer_vector(FarAddress vector) {
  copy_.set_far(image::previous_timer_vector, vector);
}
std::uint16_t ResidentState::popup_pending() const { return copy_.word(image::popup_pending); }

bool ResidentImage::is_memsnat() const {
  for (std::size_t i = 0; i < image::signature_text.size(); ++i)
    if (copy_.byte(static_cast<std::uint16_t>(image::signature + i)) !=
        static_cast<std::uint8_t>(image::signature_text[i]))
      return false;
  return true;
}

// The entry offset is read from the image and joined with this copy's segment, so two loaded
// copies give different addresses and the uninstall can tell its own handler from the other's.
FarAddress ResidentImage::hotkey_handler() const {
  return {copy_.segment(), copy_.word(image::hotkey_entry)};
}
FarAddress ResidentImage::trigger_handler() const {
  return {copy_.segment(), copy_.word(image::trigger_entry)};
}
FarAddress ResidentImage::idle_handler() const {
  return {copy_.segment(), copy_.word(image::idle_entry)};
}
FarAddress ResidentImage::timer_handler() const {
  return {copy_.segment(), copy_.word(image::timer_entry)};
}
// Here the layout constant is itself the offset; no word is read from the image.
FarAddress ResidentImage::transfer_area() const {
  return {copy_.segment(), image::transfer_area};
}
std::uint16_t ResidentImage::psp_segment() const { return copy_.word(image::psp_segment); }
bool ResidentImage::release_on_return() const { return copy_.word(image::release_on_return) != 0; }
void ResidentImage::set_release_on_return(bool release) {
  copy_.set_word(image::release_on_return, release ? 1 : 0);
}

}  // namespace resident
