#include "machine/dos/standard_io.h"

#include <array>

#include "machine/dos/console_io.h"
#include "machine/dos/dos.h"
#include "machine/dos/file_table.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

namespace {

constexpr std::uint16_t input_handle = 0;
constexpr std::uint16_t output_handle = 1;
constexpr std::uint8_t end_of_file = 0x1A;

// The open file behind a standard handle when it is not the console; nullptr on the console (or
// when the handle is closed, where DOS falls back to the console too).
OpenFile* redirected(Dos& dos, std::uint16_t handle) {
  OpenFile* file = dos.files().file_of(dos.memory(), dos.current_psp(), handle);
  if (file == nullptr || file->device == Device::con) return nullptr;
  return file;
}

std::optional<std::uint8_t> read_file_byte(OpenFile& file) {
  if (file.device != Device::none || !file.can_read()) return std::nullopt;
  std::array<std::uint8_t, 1> byte{};
  if (read_at(file.host.fd(), file.position_bytes, byte) != 1) return std::nullopt;
  ++file.position_bytes;
  return byte[0];
}

}  // namespace

std::optional<std::uint8_t> read_standard_input(Dos& dos) {
  OpenFile* file = redirected(dos, input_handle);
  if (file == nullptr) return dos.console().take_char();
  return read_file_byte(*file).value_or(end_of_file);
}

bool standard_input_is_console(Dos& dos) { return redirected(dos, input_handle) == nullptr; }

bool standard_input_ready(Dos& dos) {
  OpenFile* file = redirected(dos, input_handle);
  return file == nullptr ? dos.console().char_waiting() : true;
}

void flush_standard_input(Dos& dos) {
  if (redirected(dos, input_handle) == nullptr) dos.console().flush_keys();
}

std::optional<std::string> read_standard_line(Dos& dos, std::size_t capacity) {
  OpenFile* file = redirected(dos, input_handle);
  if (file == nullptr) {
    ConsoleDevice& console = dos.console();
    if (!dos.resuming_call()) console.start_line();
    return console.edit_line(capacity);
  }
  // From a file: up to its CR (the LF after it goes too), echoed as the keyboard's would be.
  std::string line;
  while (const auto c = read_file_byte(*file)) {
    if (*c == '\r') {
      const std::uint32_t after = file->position_bytes;
      if (read_file_byte(*file) != std::optional<std::uint8_t>('\n')) file->position_bytes = after;
      break;
    }
    if (*c == '\n') break;
    if (line.size() < capacity) line.push_back(static_cast<char>(*c));
  }
  for (const char c : line) write_standard_output(dos, static_cast<std::uint8_t>(c));
  write_standard_output(dos, '\r');
  return line;
}

void write_standard_output(Dos& dos, std::uint8_t c) {
  OpenFile* file = redirected(dos, output_handle);
  if (file == nullptr) {
    dos.console().write(c);
    return;
  }
  if (file->device != Device::none || !file->can_write()) return;  // NUL and the like take it all
  const std::array<std::uint8_t, 1> byte{c};
  file->position_bytes += write_at(file->host.fd(), file->position_bytes, byte);
  file->written = true;
}

}  // namespace machine::dos
