/*
 * Host code makes DOS calls here by loading a register set, copying names or data into the
 * prompt's segment, raising a guest interrupt and turning the carry flag into an error or a value.
 * DOS functions go through call(), which fills in the segment registers. Names and data pass
 * through fixed buffers in that one segment, shared by all the methods, so what one call leaves
 * there lasts only until another uses the same buffer. Results are therefore copied into host
 * strings or numbers before a method returns.
 */
#include "machine/shell/guest_dos.h"

#include <algorithm>

#include "machine/dos/console_io.h"
#include "machine/shell/shell_memory.h"

namespace machine::shell {

namespace {

constexpr std::uint8_t dos_interrupt = 0x21;
// With its terminating zero, a name takes up to 128 bytes of its buffer.
constexpr std::uint16_t max_name_bytes = 127;

// The function goes in the high byte and the subfunction or mode in the low one: ah(0x57, 0x01)
// gives AX = 5701h.
Registers ah(std::uint8_t function, std::uint8_t al = 0) {
  Registers r;
  r.set_ax(static_cast<std::uint16_t>(function << 8 | al));
  // Interrupts enabled and carry clear; bit 1 is fixed at one on x86.
  r.eflags = 0x0202;
  return r;
}

}  // namespace

// Zero counts as "not set", so segment 0 itself cannot be asked for. A segment the caller did set,
// such as ES in release(), is kept.
Registers GuestDos::with_segments(Registers in) const {
  if (in.ds == 0) in.ds = segment_;
  if (in.es == 0) in.es = segment_;
  return in;
}

Registers GuestDos::call(Registers in) { return machine_.guest_interrupt(dos_interrupt, with_segments(in)); }

Registers GuestDos::interrupt(std::uint8_t number, Registers in) {
  return machine_.guest_interrupt(number, with_segments(in));
}

// A longer name is cut to 127 bytes without an error. Two names needed by the same call must go to
// different offsets, as in rename().
platform::FarAddress GuestDos::put_name(std::uint16_t offset, std::string_view name) {
  const std::size_t length = std::min<std::size_t>(name.size(), max_name_bytes);
  for (std::size_t i = 0; i < length; ++i)
    memory().write8(segment_, static_cast<std::uint16_t>(offset + i), static_cast<std::uint8_t>(name[i]));
  memory().write8(segment_, static_cast<std::uint16_t>(offset + length), 0);
  return {segment_, offset};
}

// Sends the bytes in pieces no larger than the I/O buffer and stops at the first failure, with the
// earlier pieces already written. Empty input makes no call at all, which matters because DOS
// takes a 40h write of zero bytes as an order to cut the file at its current position.
DosError GuestDos::write_all(std::uint16_t handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), memory::io_buffer_bytes));
    for (std::uint16_t i = 0; i < chunk; ++i)
      memory().write8(segment_, static_cast<std::uint16_t>(memory::io_buffer + i), static_cast<std::uint8_t>(bytes[i]));
    Registers r = ah(0x40);
    r.set_bx(handle);
    r.set_cx(chunk);
    r.set_dx(memory::io_buffer);
    const Registers out = call(r);
    if (failed(out)) return error_of(out);
    // DOS reports a full disk as a short count with carry clear, so the carry test alone would
    // miss it.
    if (out.ax() < chunk) return DosError::disk_full;
    bytes.remove_prefix(chunk);
  }
  return DosError::none;
}

void GuestDos::write(std::uint16_t handle, std::string_view bytes) { write_all(handle, bytes); }

void GuestDos::print(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    // Every \n gains a CR, even one that already has it, so text that carries its own CR LF
    // belongs in write().
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  write_all(stdout_handle, out);
}

std::string GuestDos::read_line() {
  platform::Memory& m = memory();
  // The first byte tells 0Ah the room for text, its CR included, so at most 127 characters come
  // back.
  m.write8(segment_, memory::line_buffer, 128);
  m.write8(segment_, memory::line_buffer + 1, 0);
  Registers r = ah(0x0A);
  r.set_dx(memory::line_buffer);
  call(r);
  // DOS puts the count, without the CR, in the second byte and the text after it: "dir" gives 3
  // and fills offsets 2 to 4.
  const std::uint8_t length = m.read8(segment_, memory::line_buffer + 1);
  std::string line;
  for (std::uint16_t i = 0; i < length; ++i)
    line.push_back(static_cast<char>(m.read8(segment_, static_cast<std::uint16_t>(memory::line_buffer + 2 + i))));
  return line;
}

std::uint8_t GuestDos::read_key() { return call(ah(0x07)).al(); }

std::uint8_t GuestDos::strike_a_key() {
  constexpr std::uint8_t extended_key = 0;
  print("Strike a key when ready . . . ");
  const std::uint8_t key = read_key();
  // An extended key arrives as 0 and then a scan code (F1 as 0, 3Bh). Left unread, the second byte
  // would pass for the next keystroke. The caller gets the 0.
  if (key == extended_key) read_key();
  return key;
}

bool GuestDos::break_typed() {
  constexpr std::uint8_t keyboard_interrupt = 0x16;
  const Registers waiting = interrupt(keyboard_interrupt, ah(0x01));
  // Function 01h only peeks and sets the zero flag when no key waits, in which case AL holds no
  // key. Function 00h below then removes the Ctrl+C.
  if (waiting.zero() || waiting.al() != dos::key_ctrl_c) return false;
  interrupt(keyboard_interrupt, ah(0x00));
  return true;
}

OrError<std::uint16_t> GuestDos::open(std::string_view name, std::uint8_t mode) {
  Registers r = ah(0x3D, mode);
  r.set_dx(put_name(memory::name_a, name).offset);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return out.ax();
}

OrError<std::uint16_t> GuestDos::create(std::string_view name) { return create_with(0x3C, name); }

OrError<std::uint16_t> GuestDos::create_new(std::string_view name) { return create_with(0x5B, name); }

// The function number decides what happens to an existing file: 3Ch empties it, 5Bh refuses. CX =
// 0 asks for no special attributes.
OrError<std::uint16_t> GuestDos::create_with(std::uint8_t function, std::string_view name) {
  Registers r = ah(function);
  r.set_cx(0);
  r.set_dx(put_name(memory::name_a, name).offset);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return out.ax();
}

void GuestDos::close(std::uint16_t handle) {
  Registers r = ah(0x3E);
  r.set_bx(handle);
  call(r);
}

OrError<std::string> GuestDos::read(std::uint16_t handle, std::uint16_t count) {
  count = std::min(count, memory::io_buffer_bytes);
  Registers r = ah(0x3F);
  r.set_bx(handle);
  r.set_cx(count);
  r.set_dx(memory::io_buffer);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  std::string bytes;
  // A count below the one asked for is no error; the minimum keeps the copy within the bytes
  // requested.
  const std::uint16_t got = std::min(out.ax(), count);
  for (std::uint16_t i = 0; i < got; ++i)
    bytes.push_back(static_cast<char>(memory().read8(segment_, static_cast<std::uint16_t>(memory::io_buffer + i))));
  return bytes;
}

OrError<std::uint32_t> GuestDos::seek(std::uint16_t handle, std::uint8_t whence, std::int32_t offset) {
  Registers r = ah(0x42, whence);
  r.set_bx(handle);
  // The signed offset travels as two unsigned halves: -2 becomes FFFFFFFEh, so CX = FFFFh and DX =
  // FFFEh. The new position comes back in DX:AX.
  const auto position = static_cast<std::uint32_t>(offset);
  r.set_cx(static_cast<std::uint16_t>(position >> 16));
  r.set_dx(static_cast<std::uint16_t>(position));
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return static_cast<std::uint32_t>(out.dx()) << 16 | out.ax();
}

OrError<std::uint16_t> GuestDos::duplicate(std::uint16_t handle) {
  Registers r = ah(0x45);
  r.set_bx(handle);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return out.ax();
}

// DOS closes whatever `onto` referred to before reusing it. `handle` stays open and is still the
// caller's to close.
DosError GuestDos::force_duplicate(std::uint16_t handle, std::uint16_t onto) {
  Registers r = ah(0x46);
  r.set_bx(handle);
  r.set_cx(onto);
  const Registers out = call(r);
  return failed(out) ? error_of(out) : DosError::none;
}

OrError<std::uint16_t> GuestDos::device_info(std::uint16_t handle) {
  Registers r = ah(0x44, 0x00);
  r.set_bx(handle);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return out.dx();
}

OrError<std::uint32_t> GuestDos::file_time(std::uint16_t handle) {
  Registers r = ah(0x57, 0x00);
  r.set_bx(handle);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  // Date in the high word and time in the low, as set_file_time() unpacks them, so a value read
  // here can be handed straight to it.
  return static_cast<std::uint32_t>(out.dx()) << 16 | out.cx();
}

void GuestDos::set_file_time(std::uint16_t handle, std::uint32_t time_and_date) {
  Registers r = ah(0x57, 0x01);
  r.set_bx(handle);
  r.set_cx(static_cast<std::uint16_t>(time_and_date));
  r.set_dx(static_cast<std::uint16_t>(time_and_date >> 16));
  call(r);
}

DosError GuestDos::call_on_name(std::uint8_t function, std::string_view name) {
  Registers r = ah(function);
  r.set_dx(put_name(memory::name_a, name).offset);
  const Registers out = call(r);
  return failed(out) ? error_of(out) : DosError::none;
}

DosError GuestDos::remove(std::string_view name) { return call_on_name(0x41, name); }

DosError GuestDos::rename(std::string_view from, std::string_view to) {
  Registers r = ah(0x56);
  r.set_dx(put_name(memory::name_a, from).offset);
  // 56h wants the new name at ES:DI, and ES is filled in by call(). A second buffer keeps it from
  // overwriting the old name.
  r.set_di(put_name(memory::name_b, to).offset);
  const Registers out = call(r);
  return failed(out) ? error_of(out) : DosError::none;
}

DosError GuestDos::make_directory(std::string_view name) { return call_on_name(0x39, name); }

DosError GuestDos::remove_directory(std::string_view name) { return call_on_name(0x3A, name); }

DosError GuestDos::change_directory(std::string_view name) { return call_on_name(0x3B, name); }

// DOS gives the path without drive or leading backslash, so the root comes back as an empty
// string, just as a failure does. The result passes through the second name buffer.
std::string GuestDos::current_directory() {
  Registers r = ah(0x47);
  r.set_dl(0);  // the current drive
  r.set_si(memory::name_b);
  const Registers out = call(r);
  if (failed(out)) return {};
  return memory().read_string({segment_, memory::name_b}, 64);
}

OrError<std::uint16_t> GuestDos::attributes(std::string_view name) {
  Registers r = ah(0x43, 0x00);
  r.set_dx(put_name(memory::name_a, name).offset);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return out.cx();
}

OrError<std::uint16_t> GuestDos::allocate(std::uint16_t paragraphs) {
  Registers r = ah(0x48);
  r.set_bx(paragraphs);
  const Registers out = call(r);
  if (failed(out)) return error_of(out);
  return out.ax();
}

void GuestDos::release(std::uint16_t segment) {
  Registers r = ah(0x49);
  r.es = segment;
  call(r);
}

std::optional<std::uint64_t> GuestDos::free_bytes() {
  Registers r = ah(0x36);
  r.set_dl(0);
  const Registers out = call(r);
  // 36h signals a bad drive by FFFFh in AX, not by carry.
  if (out.ax() == 0xFFFF) return std::nullopt;
  // Sectors per cluster, free clusters and bytes per sector, multiplied in 64 bits: 8 * 1000 * 512
  // = 4,096,000.
  return std::uint64_t{out.ax()} * out.bx() * out.cx();
}

// The result area must be set before 4Eh, because DOS keeps the search state there and 4Fh
// continues from it; another search using that area in mid-loop would derail this one. Any failure
// ends the loop, so no match and a bad path both give an empty list.
std::vector<FoundEntry> GuestDos::find_all(std::string_view pattern, std::uint8_t attributes) {
  platform::Memory& m = memory();
  Registers dta = ah(0x1A);
  dta.set_dx(memory::find_dta);
  call(dta);
  std::vector<FoundEntry> found;
  Registers r = ah(0x4E);
  r.set_cx(attributes);
  r.set_dx(put_name(memory::name_a, pattern).offset);
  for (Registers out = call(r); !failed(out); out = call(ah(0x4F))) {
    FoundEntry e;
    const std::uint16_t d = memory::find_dta;
    e.attributes = m.read8(segment_, d + 0x15);
    e.time = m.read16(segment_, d + 0x16);
    e.date = m.read16(segment_, d + 0x18);
    // The low word comes first: 86A0h at 1Ah and 1 at 1Ch make 100,000 bytes.
    e.size_bytes = static_cast<std::uint32_t>(m.read16(segment_, d + 0x1C)) << 16 | m.read16(segment_, d + 0x1A);
    e.name = m.read_string({segment_, static_cast<std::uint16_t>(d + 0x1E)}, 13);
    found.push_back(std::move(e));
  }
  return found;
}

}  // namespace machine::shell
