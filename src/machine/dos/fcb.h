#pragma once
// The file control block of the first DOS calls, in the program's memory:
//   00h drive (0 = current, 1 = A:)   01h name, 8 + 3 bytes   0Ch current block   0Eh record size
//   10h file size (dword)   14h date   16h time   18h-1Fh DOS's own   20h current record
//   21h random record (dword; only 3 bytes once records are 64 bytes or more)
// An extended FCB puts FFh, five reserved bytes and an attribute byte in front.
//
// An open FCB holds no host file: each call opens its file by the name that the open found, kept
// in DOS's own bytes as a search number (Drive::search_key), and closes it again. An FCB that a
// program never closes, as many did, so holds nothing.
#include <cstdint>

#include "machine/dos/dos_name.h"
#include "platform/memory.h"

namespace machine::dos {

namespace fcb {
inline constexpr std::uint8_t extended_flag = 0xFF;
inline constexpr std::uint16_t extended_attribute = 0x06;
inline constexpr std::uint16_t extended_header = 0x07;

inline constexpr std::uint16_t drive = 0x00;
inline constexpr std::uint16_t name = 0x01;
inline constexpr std::uint16_t current_block = 0x0C;
inline constexpr std::uint16_t record_size = 0x0E;
inline constexpr std::uint16_t file_size = 0x10;
inline constexpr std::uint16_t date = 0x14;
inline constexpr std::uint16_t time = 0x16;
inline constexpr std::uint16_t open_number = 0x18;  // word: the file's search number
inline constexpr std::uint16_t open_mark = 0x1A;    // open_marker while the number is valid
inline constexpr std::uint16_t current_record = 0x20;
inline constexpr std::uint16_t random_record = 0x21;
inline constexpr std::uint16_t rename_name = 0x11;  // 17h: the new name

// A search FCB (11h, 12h) keeps its state where an open FCB has its block and size fields.
inline constexpr std::uint16_t search_last_name = 0x0C;  // 11 bytes
inline constexpr std::uint16_t search_number = 0x17;     // word
inline constexpr std::uint16_t search_found_any = 0x19;
inline constexpr std::uint16_t search_attributes = 0x1A;

inline constexpr std::uint8_t open_marker = 0xC3;
inline constexpr std::uint16_t default_record_bytes = 128;
inline constexpr std::uint16_t records_per_block = 128;
inline constexpr std::uint16_t wide_records = 64;  // from this size on the random record has 3 bytes

inline constexpr std::uint8_t ok = 0x00;
inline constexpr std::uint8_t failed = 0xFF;
inline constexpr std::uint8_t end_of_file = 0x01;      // reads: nothing read
inline constexpr std::uint8_t disk_full = 0x01;        // writes
inline constexpr std::uint8_t segment_wrap = 0x02;     // the DTA would pass the end of its segment
inline constexpr std::uint8_t partial_record = 0x03;   // reads: the last record, padded with zeros
}  // namespace fcb

// A view of an FCB, normal or extended, at a guest address.
class Fcb {
 public:
  Fcb(platform::Memory& memory, platform::FarAddress at);

  bool extended() const { return extended_; }
  // The search attributes an extended FCB carries; a normal one finds plain files only.
  std::uint8_t attributes() const;
  platform::FarAddress header() const { return header_; }
  platform::FarAddress at(std::uint16_t field) const { return {base_.segment, static_cast<std::uint16_t>(base_.offset + field)}; }

  std::uint8_t byte(std::uint16_t field) const { return memory_.read8(at(field)); }
  void set_byte(std::uint16_t field, std::uint8_t value) { memory_.write8(at(field).linear(), value); }
  std::uint16_t word(std::uint16_t field) const { return memory_.read16(at(field).segment, at(field).offset); }
  void set_word(std::uint16_t field, std::uint16_t value) { memory_.write16(at(field).segment, at(field).offset, value); }
  std::uint32_t dword(std::uint16_t field) const;
  void set_dword(std::uint16_t field, std::uint32_t value);
  FcbName name(std::uint16_t field = fcb::name) const;
  void set_name(std::uint16_t field, const FcbName& name);

  // The record size as reads and writes use it: 0 counts as the default 128.
  std::uint16_t record_bytes() const;
  std::uint32_t random_record() const;
  void set_random_record(std::uint32_t record);
  // The record that current block and current record point at.
  std::uint32_t sequential_record() const;
  void set_sequential_record(std::uint32_t record);

 private:
  platform::Memory& memory_;
  platform::FarAddress header_{};
  platform::FarAddress base_{};
  bool extended_ = false;
};

}  // namespace machine::dos
