// 44h, device information: whether a handle leads to a device or a file, and the raw or cooked
// mode of a device. Programs ask it to tell a redirected stdin or stdout from the console.
#include "machine/dos/drive.h"
#include "machine/dos/file_layer.h"

namespace machine::dos {

namespace {

namespace info {
inline constexpr std::uint16_t is_stdin = 0x0001;   // devices: the console's input
inline constexpr std::uint16_t is_stdout = 0x0002;  // devices: the console's output
inline constexpr std::uint16_t is_nul = 0x0004;
inline constexpr std::uint16_t fast_output = 0x0010;  // the console takes int 29h output
inline constexpr std::uint16_t raw = 0x0020;          // devices: no line editing
inline constexpr std::uint16_t not_at_end = 0x0040;   // devices: input may still come
inline constexpr std::uint16_t clean = 0x0040;        // files: not written since opened
inline constexpr std::uint16_t is_device = 0x0080;
// The high byte is the high byte of the device driver's attributes; bit 15 there says character
// device, and programs compare the whole word (80D3h for the console).
inline constexpr std::uint16_t character_driver = 0x8000;
}  // namespace info

std::uint16_t device_information(const OpenFile& file) {
  if (file.device == Device::none) return drive_c_number | (file.written ? 0 : info::clean);
  std::uint16_t word = info::character_driver | info::is_device | (file.raw ? info::raw : 0);
  switch (file.device) {
    case Device::con: word |= info::is_stdin | info::is_stdout | info::fast_output | info::not_at_end; break;
    case Device::nul: word |= info::is_nul; break;  // always at its end
    case Device::aux:
    case Device::prn: word |= info::not_at_end; break;
    case Device::none: break;
  }
  return word;
}

Result get_information(Dos& dos, Registers& regs) {
  const OpenFile* file = file_of_handle(dos, regs.bx());
  if (file == nullptr) return Result::fail(DosError::invalid_handle);
  regs.set_dx(device_information(*file));
  return Result::ok();
}

Result set_information(Dos& dos, Registers& regs) {
  OpenFile* file = file_of_handle(dos, regs.bx());
  if (file == nullptr) return Result::fail(DosError::invalid_handle);
  // Only a device has modes to set, and only in the low byte.
  if (file->device == Device::none || regs.dh() != 0) return Result::fail(DosError::invalid_function);
  file->raw = (regs.dl() & info::raw) != 0;
  return Result::ok();
}

Result ioctl(Dos& dos, Registers& regs) {
  switch (regs.al()) {
    case 0x00: return get_information(dos, regs);
    case 0x01: return set_information(dos, regs);
    default: return Result::fail(DosError::invalid_function);
  }
}

}  // namespace

void add_ioctl_functions(FunctionTable& table) { table[0x44] = ioctl; }

}  // namespace machine::dos
