#pragma once
// The command prompt's DOS calls: each is a real INT 21h made from host code, on the prompt's
// own stack, so DOS, resident programs and redirection see them as they would see COMMAND's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_error.h"
#include "machine/dos/or_error.h"
#include "machine/machine.h"

namespace machine::shell {

using dos::DosError;
using dos::OrError;

inline constexpr std::uint16_t stdin_handle = 0;
inline constexpr std::uint16_t stdout_handle = 1;

// One entry of a directory search, out of the 4Eh/4Fh result area.
struct FoundEntry {
  std::string name;  // "NAME.EXT"
  std::uint8_t attributes = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t size_bytes = 0;

  bool directory() const { return (attributes & 0x10) != 0; }
};

namespace attribute {
inline constexpr std::uint8_t directory = 0x10;
inline constexpr std::uint8_t volume = 0x08;
}  // namespace attribute

class GuestDos {
 public:
  GuestDos(Machine& machine, std::uint16_t segment) : machine_(machine), segment_(segment) {}

  std::uint16_t segment() const { return segment_; }
  platform::Memory& memory() { return machine_.memory(); }

  // INT 21h with DS = ES = the prompt's segment unless `in` says otherwise.
  Registers call(Registers in);
  Registers interrupt(std::uint8_t number, Registers in);

  // Text to standard output (redirection applies); \n becomes CR LF.
  void print(std::string_view text);
  void write(std::uint16_t handle, std::string_view bytes);
  // A line typed at the prompt (0Ah), without its CR.
  std::string read_line();
  // A key from standard input without echo (07h: Ctrl+C comes as a key, which the shell answers
  // itself, where 08h would run int 23h).
  std::uint8_t read_key();
  // "Strike a key when ready . . . " and a key (an extended key's second byte taken too).
  std::uint8_t strike_a_key();
  // True, and the key taken, when the next key waiting is Ctrl+C (looked at through the BIOS, so
  // any other key stays for whoever reads next).
  bool break_typed();

  OrError<std::uint16_t> open(std::string_view name, std::uint8_t mode);
  OrError<std::uint16_t> create(std::string_view name);
  // 5Bh: fails with file_exists when there is one of that name.
  OrError<std::uint16_t> create_new(std::string_view name);
  void close(std::uint16_t handle);
  // Up to `count` bytes (at most the I/O buffer); an empty result at the end of the file.
  OrError<std::string> read(std::uint16_t handle, std::uint16_t count);
  DosError write_all(std::uint16_t handle, std::string_view bytes);
  OrError<std::uint32_t> seek(std::uint16_t handle, std::uint8_t whence, std::int32_t offset);
  OrError<std::uint16_t> duplicate(std::uint16_t handle);
  DosError force_duplicate(std::uint16_t handle, std::uint16_t onto);
  // 4400h: the device information word.
  OrError<std::uint16_t> device_info(std::uint16_t handle);
  // 5700h/5701h: a file's time and date.
  OrError<std::uint32_t> file_time(std::uint16_t handle);
  void set_file_time(std::uint16_t handle, std::uint32_t time_and_date);

  DosError remove(std::string_view name);
  DosError rename(std::string_view from, std::string_view to);
  DosError make_directory(std::string_view name);
  DosError remove_directory(std::string_view name);
  DosError change_directory(std::string_view name);
  std::string current_directory();
  OrError<std::uint16_t> attributes(std::string_view name);
  // 48h and 49h: a block of memory for the prompt's process, and giving one back.
  OrError<std::uint16_t> allocate(std::uint16_t paragraphs);
  void release(std::uint16_t segment);
  // Free bytes on drive C: (36h).
  std::optional<std::uint64_t> free_bytes();

  // Every entry a pattern matches, with the attributes 4Eh searches for.
  std::vector<FoundEntry> find_all(std::string_view pattern, std::uint8_t attributes);

  // A name as ASCIZ into the prompt's name buffer at `offset`; its address.
  platform::FarAddress put_name(std::uint16_t offset, std::string_view name);

 private:
  Registers with_segments(Registers in) const;
  static bool failed(const Registers& r) { return r.carry(); }
  static DosError error_of(const Registers& r) { return static_cast<DosError>(r.ax()); }
  // A function that takes one name at DS:DX and answers with the carry flag alone.
  DosError call_on_name(std::uint8_t function, std::string_view name);
  OrError<std::uint16_t> create_with(std::uint8_t function, std::string_view name);

  Machine& machine_;
  std::uint16_t segment_ = 0;
};

}  // namespace machine::shell
