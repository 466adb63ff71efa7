/*
 * Turns each DOS or BIOS request into a register set and has the machine run the matching
 * interrupt in the guest. A request starts from the defaults of registers(), overrides what its
 * function needs, and goes through call(), or through dos() where the caller wants carry, AX and
 * DX back as a result. DOS reads only guest memory, so names and host-side bytes are first copied
 * into the transfer area of the tool's segment. That one area is shared: the next name or piece of
 * data overwrites the last, so anything still needed from it must be used before then.
 */
#include "tool_host/guest_services.h"

#include <algorithm>
#include <stdexcept>

#include "resident/image_layout.h"
#include "resident/resident_records.h"

namespace tool_host {

namespace {
constexpr std::uint8_t video_interrupt = 0x10;
constexpr std::uint8_t keyboard_interrupt = 0x16;
constexpr std::uint8_t dos_interrupt = 0x21;
constexpr std::uint8_t display_page = 0;
// Longer names are cut: DOS reads only up to the zero byte anyway, and a path of DOS is far
// shorter than this.
constexpr std::size_t longest_name = 127;
}  // namespace

GuestServices::GuestServices(machine::Machine& machine, std::uint16_t segment)
    : machine_(machine), segment_(segment) {}

// Common starting point for the requests: DS and ES point at the tool's segment. A function that
// takes a pointer or a block in DS or ES replaces that register afterwards.
machine::Registers GuestServices::registers() const {
  machine::Registers in;
  in.ds = segment_;
  in.es = segment_;
  // The interrupt flag stays as the code that trapped had it: the pop-up starts with
  // interrupts off, as the interrupt entry left them; the BIOS enables them while it waits.
  if (machine_.in_task()) in.eflags = machine_.task_registers().eflags;
  return in;
}

machine::Registers GuestServices::call(std::uint8_t interrupt, const machine::Registers& in) {
  return machine_.guest_interrupt(interrupt, in);
}

// With carry set, AX is the DOS error code; otherwise it is the function's result. DX is kept
// because a seek returns the high half of the position there, and a device query its information
// word.
platform::DosResult GuestServices::dos(const machine::Registers& in) {
  const machine::Registers out = call(dos_interrupt, in);
  return {out.carry(), out.ax(), out.dx()};
}

// Copies the name and its closing zero, at most 128 bytes, and returns registers with DS:DX on it.
// "A.ASM" fills offsets 0 to 4 and puts the zero at 5; an empty name leaves just the zero. The
// caller adds the function number to these registers, since a fresh set from registers() would
// lose DS:DX.
machine::Registers GuestServices::with_name(std::string_view name) const {
  const platform::FarAddress area = resident::ResidentImage(machine_.memory(), segment_).transfer_area();
  const std::size_t length = std::min(name.size(), longest_name);
  platform::Memory& memory = machine_.memory();
  for (std::size_t i = 0; i < length; ++i)
    memory.write8(area.segment, static_cast<std::uint16_t>(area.offset + i),
                  static_cast<std::uint8_t>(name[i]));
  memory.write8(area.segment, static_cast<std::uint16_t>(area.offset + length), 0);
  machine::Registers in = registers();
  in.ds = area.segment;
  in.set_dx(area.offset);
  return in;
}

// Function 00h waits until a key is there and removes it from the buffer: scan code in the high
// byte, character in the low one.
std::uint16_t GuestServices::bios_read_key() {
  machine::Registers in = registers();
  in.set_ah(0x00);
  return call(keyboard_interrupt, in).ax();
}

std::uint8_t GuestServices::bios_video_mode() {
  machine::Registers in = registers();
  in.set_ah(0x0F);
  return call(video_interrupt, in).al();
}

void GuestServices::bios_set_video_mode(std::uint8_t mode) {
  machine::Registers in = registers();
  in.set_ah(0x00);
  in.set_al(mode);
  call(video_interrupt, in);
}

platform::CursorState GuestServices::bios_cursor() {
  machine::Registers in = registers();
  in.set_ah(0x03);
  in.set_bh(display_page);
  const machine::Registers out = call(video_interrupt, in);
  // The BIOS returns the column in DL, the row in DH and the cursor's shape in CX.
  return {out.dl(), out.dh(), out.cx()};
}

void GuestServices::bios_set_cursor(std::uint8_t column, std::uint8_t row) {
  machine::Registers in = registers();
  in.set_ah(0x02);
  in.set_bh(display_page);
  in.set_dh(row);
  in.set_dl(column);
  call(video_interrupt, in);
}

void GuestServices::bios_set_cursor_shape(std::uint16_t shape) {
  machine::Registers in = registers();
  in.set_ah(0x01);
  in.set_cx(shape);
  call(video_interrupt, in);
}

platform::FarAddress GuestServices::dos_indos_flag_address() {
  machine::Registers in = registers();
  in.set_ah(0x34);
  const machine::Registers out = call(dos_interrupt, in);
  return {out.es, out.bx()};
}

platform::FarAddress GuestServices::dos_get_vector(std::uint8_t number) {
  machine::Registers in = registers();
  in.set_ah(0x35);
  in.set_al(number);
  const machine::Registers out = call(dos_interrupt, in);
  return {out.es, out.bx()};
}

void GuestServices::dos_set_vector(std::uint8_t number, platform::FarAddress handler) {
  machine::Registers in = registers();
  in.set_ah(0x25);
  in.set_al(number);
  // DOS takes the new handler in DS:DX, so the default DS has to give way here.
  in.ds = handler.segment;
  in.set_dx(handler.offset);
  call(dos_interrupt, in);
}

void GuestServices::dos_stay_resident(std::uint16_t paragraphs) {
  machine::Registers in = registers();
  // Function 31h with exit status 0 in AL. DX counts paragraphs of 16 bytes: 100h keeps 4096 bytes
  // resident.
  in.set_ax(0x3100);
  in.set_dx(paragraphs);
  call(dos_interrupt, in);
  // DOS ends the task that made the call; coming back here means it refused.
  throw std::runtime_error("DOS returned from terminate and stay resident");
}

void GuestServices::dos_exit(std::uint8_t status) {
  machine::Registers in = registers();
  in.set_ah(0x4C);
  in.set_al(status);
  call(dos_interrupt, in);
  // Keeps the promise of [[noreturn]] should the interrupt come back after all.
  throw std::runtime_error("DOS returned from terminate");
}

platform::DosResult GuestServices::dos_release_memory(std::uint16_t segment) {
  machine::Registers in = registers();
  in.set_ah(0x49);
  in.es = segment;
  return dos(in);
}

platform::DosResult GuestServices::dos_create(std::string_view name) {
  machine::Registers in = with_name(name);
  in.set_ah(0x3C);
  // CX 0 asks for a file with no special attributes; a file already there is cut to zero length.
  in.set_cx(0);
  return dos(in);
}

platform::DosResult GuestServices::dos_open(std::string_view name, std::uint8_t mode) {
  machine::Registers in = with_name(name);
  in.set_ah(0x3D);
  in.set_al(mode);
  return dos(in);
}

platform::DosResult GuestServices::dos_seek(std::uint16_t handle, std::uint32_t position) {
  machine::Registers in = registers();
  // Function 42h with AL 0 counts from the start of the file. The position is split over CX:DX, so
  // 12345h goes in as CX 1 and DX 2345h.
  in.set_ax(0x4200);
  in.set_bx(handle);
  in.set_cx(static_cast<std::uint16_t>(position >> 16));
  in.set_dx(static_cast<std::uint16_t>(position));
  return dos(in);
}

// Reaching the end of the file is no error: AX then holds fewer bytes than asked for, or 0.
platform::DosResult GuestServices::dos_read(std::uint16_t handle, platform::FarAddress buffer,
                                            std::uint16_t count) {
  machine::Registers in = registers();
  in.set_ah(0x3F);
  in.set_bx(handle);
  in.set_cx(count);
  in.ds = buffer.segment;
  in.set_dx(buffer.offset);
  return dos(in);
}

// A count of 0 is not a harmless no-op: DOS then cuts or extends the file to the current position.
platform::DosResult GuestServices::dos_write(std::uint16_t handle, platform::FarAddress buffer,
                                             std::uint16_t count) {
  machine::Registers in = registers();
  in.set_ah(0x40);
  in.set_bx(handle);
  in.set_cx(count);
  in.ds = buffer.segment;
  in.set_dx(buffer.offset);
  return dos(in);
}

// Empty input makes no DOS call at all, so it cannot change the file's length the way a write of 0
// bytes would.
platform::DosResult GuestServices::dos_write_bytes(std::uint16_t handle, std::string_view bytes) {
  const platform::FarAddress area = resident::ResidentImage(machine_.memory(), segment_).transfer_area();
  platform::Memory& memory = machine_.memory();
  platform::DosResult total;
  // Piece by piece through the transfer area; a failed or short write ends it, and the count
  // says how much reached the file.
  while (!bytes.empty()) {
    const auto piece =
        static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), resident::image::transfer_area_bytes));
    for (std::uint16_t i = 0; i < piece; ++i)
      memory.write8(area.segment, static_cast<std::uint16_t>(area.offset + i),
                    static_cast<std::uint8_t>(bytes[i]));
    const platform::DosResult written = dos_write(handle, area, piece);
    // An error is passed on only if nothing was written before it; after that the caller sees a
    // count smaller than its input. If the area held 128 bytes, 300 would go out as 128, 128 and
    // 44, and an error on the third would return 256.
    if (!written.ok()) return total.ax == 0 ? written : total;
    total.ax = static_cast<std::uint16_t>(total.ax + written.ax);
    // DOS reports a full disk as a short count with carry clear, so this needs its own test.
    if (written.ax < piece) break;
    bytes.remove_prefix(piece);
  }
  return total;
}

platform::DosResult GuestServices::dos_close(std::uint16_t handle) {
  machine::Registers in = registers();
  in.set_ah(0x3E);
  in.set_bx(handle);
  return dos(in);
}

platform::DosResult GuestServices::dos_delete(std::string_view name) {
  machine::Registers in = with_name(name);
  in.set_ah(0x41);
  return dos(in);
}

platform::DosResult GuestServices::dos_device_info(std::uint16_t handle) {
  machine::Registers in = registers();
  // Function 44h with AL 0: the information word comes back in DX, where bit 7 tells a character
  // device from a file.
  in.set_ax(0x4400);
  in.set_bx(handle);
  return dos(in);
}

void GuestServices::announce_ripped_file(std::string_view dos_name) {
  // Where no host path is found for the name, the notice shows the DOS name instead.
  const auto path = machine_.notices().host_path(dos_name);
  machine_.notices().post("ripped into " + (path ? path->string() : std::string(dos_name)));
}

}  // namespace tool_host
