/*
 * Reads and writes the fields of a file control block directly in guest memory and keeps no copy,
 * so a change the program makes between calls shows up at the next read. The constructor settles
 * once whether an extended header lies in front and moves the base past it, after which field
 * offsets are the same for both forms. Names, dwords and record positions are built on the byte
 * and word accessors, which go through that base.
 */
#include "machine/dos/fcb.h"

namespace machine::dos {

Fcb::Fcb(platform::Memory& memory, platform::FarAddress at) : memory_(memory), header_(at), base_(at) {
  extended_ = memory.read8(at) == fcb::extended_flag;
  // With the header at offset 0100h the fields start at 0107h.
  if (extended_) base_.offset = static_cast<std::uint16_t>(at.offset + fcb::extended_header);
}

std::uint8_t Fcb::attributes() const {
  // Read from the header, since this byte lies in front of the base that byte() counts from.
  return extended_ ? memory_.read8(header_.segment, static_cast<std::uint16_t>(header_.offset + fcb::extended_attribute)) : 0;
}

std::uint32_t Fcb::dword(std::uint16_t field) const {
  return std::uint32_t{word(field)} | std::uint32_t{word(static_cast<std::uint16_t>(field + 2))} << 16;
}

void Fcb::set_dword(std::uint16_t field, std::uint32_t value) {
  set_word(field, static_cast<std::uint16_t>(value));
  set_word(static_cast<std::uint16_t>(field + 2), static_cast<std::uint16_t>(value >> 16));
}

FcbName Fcb::name(std::uint16_t field) const {
  FcbName name;
  for (std::uint16_t i = 0; i < name.size(); ++i) name[i] = static_cast<char>(byte(static_cast<std::uint16_t>(field + i)));
  return name;
}

void Fcb::set_name(std::uint16_t field, const FcbName& name) {
  for (std::uint16_t i = 0; i < name.size(); ++i)
    set_byte(static_cast<std::uint16_t>(field + i), static_cast<std::uint8_t>(name[i]));
}

std::uint16_t Fcb::record_bytes() const {
  const std::uint16_t size = word(fcb::record_size);
  return size == 0 ? fcb::default_record_bytes : size;
}

std::uint32_t Fcb::random_record() const {
  const std::uint32_t record = dword(fcb::random_record);
  // At 128-byte records a dword of 41000005h is record 5; at 32 bytes all four bytes count.
  return record_bytes() >= fcb::wide_records ? record & 0x00FFFFFF : record;
}

void Fcb::set_random_record(std::uint32_t record) {
  set_word(fcb::random_record, static_cast<std::uint16_t>(record));
  set_byte(fcb::random_record + 2, static_cast<std::uint8_t>(record >> 16));
  // With large records the fourth byte is the program's, not DOS's.
  if (record_bytes() < fcb::wide_records) set_byte(fcb::random_record + 3, static_cast<std::uint8_t>(record >> 24));
}

std::uint32_t Fcb::sequential_record() const {
  // Block 2, record 5 gives 2 * 128 + 5 = 261; set_sequential_record splits 261 back into 2 and 5.
  return std::uint32_t{word(fcb::current_block)} * fcb::records_per_block + byte(fcb::current_record);
}

void Fcb::set_sequential_record(std::uint32_t record) {
  set_word(fcb::current_block, static_cast<std::uint16_t>(record / fcb::records_per_block));
  set_byte(fcb::current_record, static_cast<std::uint8_t>(record % fcb::records_per_block));
}

}  // namespace machine::dos
