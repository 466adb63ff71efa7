#pragma once
// The assembler file as DOS text: every line feed written is stored as carriage return and line
// feed. Text is gathered in a fixed buffer and handed to DOS a transfer area at a time, so a rip
// costs a few DOS calls instead of one per line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/services.h"

namespace ripper {

class AsmFile {
 public:
  explicit AsmFile(platform::Services& services) : services_(&services) {}
  AsmFile(const AsmFile&) = delete;
  AsmFile& operator=(const AsmFile&) = delete;
  ~AsmFile() { close(); }

  // Creates or truncates the file. When DOS refuses, nothing is written and nothing is closed:
  // the number DOS returns then is an error code, which may well be a handle the interrupted
  // program has open.
  void create(std::string_view name);
  bool is_open() const { return open_; }
  // Lines written so far, the last one counted whether or not it has ended; and whether DOS
  // took less than it was given.
  std::uint32_t lines() const { return lines_ + (line_open_ ? 1 : 0); }
  bool write_failed() const { return write_failed_; }

  void write(std::string_view text);
  // `indent` blanks, the text (a line's, without a line feed), and blanks to make the text `fill` characters long with at
  // least one, then the line's end: an instruction line.
  void write_filled(std::size_t indent, std::string_view text, std::size_t fill);
  void close();

 private:
  void flush();
  void put_blanks(std::size_t count);
  void put_text(std::string_view text);  // no line feed in it

  // One DOS write carries at most this many bytes.
  static constexpr std::size_t transfer_bytes = 4096;

  platform::Services* services_;
  std::uint16_t handle_ = 0;
  bool open_ = false;
  std::uint32_t lines_ = 0;  // ended ones
  bool line_open_ = false;   // text after the last line end
  bool write_failed_ = false;
  std::array<char, transfer_bytes> pending_{};
  std::size_t pending_bytes_ = 0;
};

}  // namespace ripper
