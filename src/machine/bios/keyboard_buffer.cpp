/*
 * Keeps the ring of key words by moving two offsets held in guest memory. A push stores at the
 * tail and then advances it, a pop takes the word at the head and then advances that, and both
 * step through one helper that wraps at the end. Equal offsets mean an empty ring.
 */
#include "machine/bios/keyboard_buffer.h"

#include "machine/bios/bios_data_area.h"

namespace machine::bios {

namespace {

std::uint16_t read_word(const platform::Memory& memory, std::uint16_t offset) {
  return memory.read16(bda::segment, offset);
}

}  // namespace

bool KeyboardBuffer::empty() const {
  return read_word(memory_, bda::key_buffer_head) == read_word(memory_, bda::key_buffer_tail);
}

std::optional<std::uint16_t> KeyboardBuffer::peek() const {
  if (empty()) return std::nullopt;
  return read_word(memory_, read_word(memory_, bda::key_buffer_head));
}

std::optional<std::uint16_t> KeyboardBuffer::pop() {
  const auto key = peek();
  if (key)
    memory_.write16(bda::segment, bda::key_buffer_head, next(read_word(memory_, bda::key_buffer_head)));
  return key;
}

bool KeyboardBuffer::push(std::uint16_t key) {
  const std::uint16_t tail = read_word(memory_, bda::key_buffer_tail);
  const std::uint16_t after = next(tail);
  // One slot always stays free: a full ring would otherwise look empty.
  if (after == read_word(memory_, bda::key_buffer_head)) return false;
  // The word goes in before the tail moves, so the tail does not cover a slot that is still
  // unwritten.
  memory_.write16(bda::segment, tail, key);
  memory_.write16(bda::segment, bda::key_buffer_tail, after);
  return true;
}

void KeyboardBuffer::reset() {
  memory_.write16(bda::segment, bda::key_buffer_start_ptr, bda::key_buffer);
  memory_.write16(bda::segment, bda::key_buffer_end_ptr, bda::key_buffer_end);
  memory_.write16(bda::segment, bda::key_buffer_head, bda::key_buffer);
  memory_.write16(bda::segment, bda::key_buffer_tail, bda::key_buffer);
}

std::uint16_t KeyboardBuffer::next(std::uint16_t offset) const {
  const auto after = static_cast<std::uint16_t>(offset + 2);
  // The end offset lies just past the last slot: with start 1Eh and end 3Eh, 3Ch steps to 3Eh and
  // wraps to 1Eh.
  return after >= read_word(memory_, bda::key_buffer_end_ptr) ? read_word(memory_, bda::key_buffer_start_ptr)
                                                              : after;
}

}  // namespace machine::bios
