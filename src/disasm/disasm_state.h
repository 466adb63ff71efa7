#pragma once
// The disassembler's state record: the fetch cursor that callers place and read, the fields of
// the instruction being decoded, and the output buffer that holds its text. Each loaded copy of
// the tool owns one record; every operation of the disassembler takes it explicitly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace disasm {

// Characters of `out_buf`, the terminating zero included.
inline constexpr std::size_t out_buf_size = 100;
// The processor refuses an instruction longer than 15 bytes, so a chain of more than 14 prefix
// bytes can never run; the decoder stops following such a chain there.
inline constexpr std::uint8_t max_prefix_bytes = 14;

// Where listing lines go: any text console, by its console_write. The disassembler needs
// nothing of a console but that one call, so it holds the console and its write and no more.
class ListingOutput {
 public:
  ListingOutput() = default;
  ListingOutput(std::nullptr_t) {}
  template <class Console>
  ListingOutput(Console* console)
      : console_(console),
        write_([](void* to, std::string_view bytes) { static_cast<Console*>(to)->console_write(bytes); }) {}

  explicit operator bool() const { return console_ != nullptr; }
  void write(std::string_view bytes) const { write_(console_, bytes); }

 private:
  void* console_ = nullptr;
  void (*write_)(void*, std::string_view) = nullptr;
};

struct DisasmState {
  explicit DisasmState(const platform::Memory& inspected, ListingOutput listing_to = nullptr)
      : memory(&inspected), listing(listing_to) {}

  const platform::Memory* memory;
  // Where listing lines go when `disasm_quiet` is 0; with none, nothing is printed.
  ListingOutput listing;

  // The cursor, set by the caller and advanced by every fetch.
  platform::FarAddress fetch_base{};
  std::uint16_t fetch_count = 0;
  // +1 for every fetched byte; relative targets are counted from it.
  std::uint16_t disasm_ip = 0;
  // 0: print the listing line while decoding; otherwise only build the text.
  std::uint16_t disasm_quiet = 1;

  // The instruction being decoded; `disasm_line` resets these.
  std::uint8_t insn_length = 0;
  std::int16_t out_column = 0;  // width of the hex column printed so far
  std::int16_t modrm_byte = -1;  // -1 until fetched
  std::int16_t sib_byte = -1;
  std::uint16_t op_size = 16;
  std::uint16_t addr_size = 16;
  std::uint16_t wide_bit = 0;
  char seg_override = 0;  // 0 or the letter of the override: 'c', 'd', 'e', 'f', 'g', 's'
  bool size_keyword = true;
  bool tab_expanded = false;
  std::uint8_t prefix_bytes = 0;

  // The text of the current instruction, always zero-terminated; `out_ptr` is the index of the
  // terminating zero, where the next character goes.
  char out_buf[out_buf_size] = {};
  std::size_t out_ptr = 0;

  // The last result of `format_address`.
  char addr_text[11] = {};
};

}  // namespace disasm
