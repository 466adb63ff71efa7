// One DOS or BIOS call with whatever registers a broken or hostile program passes: a machine at
// the prompt runs PROBE.COM, whose registers and memory are then set from the input, and which
// makes one int 21h, 10h, 16h, 1Ah or 2Fh. Whatever the call, no host file outside the drive
// folder changes; when it comes back, the caller's stack, CS:IP, segment registers, BP and the
// flags it does not answer with are as they were, DOS is no longer busy, and a carry flag comes
// with a DOS error code in AX (the one 59h reports). When the call's pointers lie in the
// program's own memory, the arena holds together and the words on the caller's stack are kept.
//
// Input (missing bytes read as zero):
//   0      which interrupt (21h, 10h, 16h, 1Ah, 2Fh; the number modulo 5)
//   1, 2   AL, AH
//   3..14  BX CX DX SI DI BP (little-endian words)
//   15     bit 0..3: DX, SI, DI, BX point into the buffer (0200h + the value modulo 400h; for
//          26h and 55h DX is a segment 20h..41Fh paragraphs into the program's block);
//          bit 4: CF set on entry; bit 5: DF set on entry
//   16, 17 DS, ES: 0..3 the program's PSP, 4 B800h, 5 0000h, 6 F000h, 7 the word at 18 / 20
//   18..21 raw DS, ES
//   22     keys in the BIOS buffer before the call (up to 6, each followed by Enter)
//   23..34 the keys (words: ASCII low, scan code high)
//   36..   the bytes at PSP:0200h (up to 16 KiB), where the pointers point
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_machine.h"
#include "machine/bios/keyboard_buffer.h"
#include "machine/dos/dos.h"
#include "machine/pc.h"
#include "machine/shell/shell.h"

namespace {

namespace dos = machine::dos;

constexpr std::array<std::uint8_t, 5> interrupts{0x21, 0x10, 0x16, 0x1A, 0x2F};
constexpr std::size_t header_bytes = 36;
constexpr std::uint16_t buffer_offset = 0x0200;
constexpr std::size_t buffer_max = 0x4000;
constexpr std::uint16_t pointer_span = 0x0400;
constexpr std::uint16_t stack_top = 0x01C0;    // SP at the call
constexpr std::uint16_t stack_words = 16;      // the caller's words above SP, kept by DOS
constexpr std::uint16_t call_offset = 0x01E0;  // int n; jmp $
constexpr std::uint16_t return_offset = call_offset + 2;
constexpr std::uint16_t dta_offset = 0x2200;
constexpr std::uint16_t probe_paragraphs = 0x1000;
constexpr int start_slices = 3000;
constexpr int call_slices = 3000;

struct Input {
  std::span<const std::uint8_t> bytes;
  std::uint8_t byte(std::size_t at) const { return at < bytes.size() ? bytes[at] : 0; }
  std::uint16_t word(std::size_t at) const { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); }
};

fuzz::ScratchDrive& scratch() {
  static fuzz::ScratchDrive made("dos");
  return made;
}

std::uint16_t segment_of(std::uint8_t choice, std::uint16_t psp, std::uint16_t raw) {
  switch (choice % 8) {
    case 4: return 0xB800;
    case 5: return 0x0000;
    case 6: return 0xF000;
    case 7: return raw;
    default: return psp;
  }
}

// What a DOS call may hand back in a segment register: 2Fh, 34h, 35h and 52h answer in ES:BX.
bool answers_in_es(std::uint8_t vector, std::uint8_t ah) {
  return vector == 0x21 && (ah == 0x2F || ah == 0x34 || ah == 0x35 || ah == 0x52);
}

bool known_error(std::uint16_t code) {
  switch (static_cast<dos::DosError>(code)) {
    case dos::DosError::invalid_function: case dos::DosError::file_not_found: case dos::DosError::path_not_found:
    case dos::DosError::too_many_open_files: case dos::DosError::access_denied: case dos::DosError::invalid_handle:
    case dos::DosError::arena_trashed: case dos::DosError::not_enough_memory: case dos::DosError::invalid_block:
    case dos::DosError::bad_environment: case dos::DosError::bad_format: case dos::DosError::invalid_access:
    case dos::DosError::invalid_data: case dos::DosError::invalid_drive: case dos::DosError::current_directory:
    case dos::DosError::not_same_device: case dos::DosError::no_more_files: case dos::DosError::write_protected:
    case dos::DosError::disk_full: case dos::DosError::file_exists:
      return true;
    default:
      return false;
  }
}

void put_drive_files(const fuzz::fs::path& drive) {
  fuzz::write_host_file(drive / "PROBE.COM", std::string_view("\xEB\xFE", 2));  // jmp $: the harness takes over
  fuzz::write_host_file(drive / "T.COM", std::string_view("\xCD\x20", 2));      // int 20h
  fuzz::write_host_file(drive / "FILE.TXT", "some text\r\n");
  fuzz::fs::create_directories(drive / "SUB");
  fuzz::write_host_file(drive / "SUB" / "INNER.TXT", "inner\r\n");
}

void one_call(const Input& in) {
  fuzz::ScratchDrive& drive = scratch();
  drive.reset();
  put_drive_files(drive.drive());
  const auto pc = machine::boot_pc({.drive_folder = drive.drive()});
  machine::Machine& m = pc->machine();
  dos::Dos& d = pc->dos();
  platform::Memory& mem = m.memory();
  const std::uint16_t prompt = pc->shell().psp();

  std::uint16_t psp = 0;
  const bool started = fuzz::run_slices(m, "PROBE{Enter}", start_slices, [&](bool) {
    const machine::Registers r = m.registers();
    psp = d.current_psp();
    return psp != prompt && r.cs == psp && r.ip() == 0x0100;
  });
  fuzz::require(started, "PROBE.COM starts from the prompt");
  // As a well-behaved program does first: keep one segment, so that exec and allocations have room.
  fuzz::require(d.arena().resize(psp, probe_paragraphs).error == dos::DosError::none, "PROBE.COM can shrink");

  // The program's memory: the buffer, the caller's stack words, the call.
  const std::size_t buffer_bytes = std::min(buffer_max, in.bytes.size() > header_bytes ? in.bytes.size() - header_bytes : 0);
  for (std::size_t i = 0; i < buffer_bytes; ++i)
    mem.write8(psp, static_cast<std::uint16_t>(buffer_offset + i), in.bytes[header_bytes + i]);
  for (std::uint16_t i = 0; i < stack_words; ++i)
    mem.write16(psp, static_cast<std::uint16_t>(stack_top + 2 * i), static_cast<std::uint16_t>(0xA55A ^ i * 0x0101));
  const std::uint8_t vector = interrupts[in.byte(0) % interrupts.size()];
  const std::array<std::uint8_t, 4> code{0xCD, vector, 0xEB, 0xFE};
  mem.write_block({psp, call_offset}, code);
  m.code_changed(platform::FarAddress{psp, 0}.linear(), 0x10000);
  // The transfer area in the program's memory past its stack: what DOS writes there (records of
  // the FCB reads, found names) lands where the program can see it.
  d.set_dta({psp, dta_offset});

  machine::bios::KeyboardBuffer keys(mem);
  for (std::uint8_t i = 0; i < std::min<std::uint8_t>(in.byte(22), 6); ++i) {
    keys.push(in.word(23 + 2 * i));
    keys.push(0x1C0D);
  }

  const std::uint8_t mode = in.byte(15);
  const std::uint8_t ah = in.byte(2);
  const bool segment_in_dx = vector == 0x21 && (ah == 0x26 || ah == 0x55);
  const auto pointer = [&](std::uint16_t value, int bit) {
    return (mode >> bit & 1) != 0 ? static_cast<std::uint16_t>(buffer_offset + value % pointer_span) : value;
  };
  machine::Registers call;
  call.set_ax(static_cast<std::uint16_t>(in.byte(1) | ah << 8));
  call.set_bx(pointer(in.word(3), 3));
  call.set_cx(in.word(5));
  call.set_dx(segment_in_dx && (mode & 1) != 0 ? static_cast<std::uint16_t>(psp + 0x20 + in.word(7) % pointer_span)
                                               : pointer(in.word(7), 0));
  call.set_si(pointer(in.word(9), 1));
  call.set_di(pointer(in.word(11), 2));
  call.set_bp(in.word(13));
  call.ds = segment_of(in.byte(16), psp, in.word(18));
  call.es = segment_of(in.byte(17), psp, in.word(20));
  call.ss = call.cs = psp;
  call.esp = stack_top;
  call.eip = call_offset;
  call.eflags = 0x0202 | ((mode & 0x10) != 0 ? machine::flag::carry : 0) |
                ((mode & 0x20) != 0 ? machine::flag::direction : 0);
  m.set_registers(call);

  const bool returned = fuzz::run_slices(m, "", call_slices, [&](bool) {
    const machine::Registers r = m.registers();
    return r.cs == psp && r.ip() == return_offset;
  });
  fuzz::require(drive.outside_untouched(), "no host file outside the drive folder changes");
  if (!returned) return;  // it waits for more, ended the program, or the guest went elsewhere

  const machine::Registers out = m.registers();
  fuzz::require(out.ss == call.ss && out.sp() == call.sp(), "the caller's SS:SP come back");
  fuzz::require(out.ds == call.ds, "DS comes back");
  fuzz::require(out.es == call.es || answers_in_es(vector, ah), "ES comes back unless the call answers in it");
  fuzz::require(out.bp() == call.bp(), "BP comes back");
  constexpr std::uint32_t kept_flags = machine::flag::direction | machine::flag::interrupt | machine::flag::trap;
  fuzz::require((out.eflags & kept_flags) == (call.eflags & kept_flags), "DF, IF and TF come back");
  fuzz::require(d.indos_flag() == 0, "DOS is not busy once it has returned");
  // 06h answers in ZF and leaves the caller's carry as it was.
  if (vector == 0x21 && out.carry() && ah != 0x06) {
    fuzz::require(known_error(out.ax()), "a failed call gives a DOS error code in AX");
    fuzz::require(static_cast<std::uint16_t>(d.extended_error().code) == out.ax(), "59h reports the error the call gave");
  }

  const bool in_own_memory = call.ds == psp && call.es == psp && (mode & 0x0F) == 0x0F && call.cx() <= 0x8000;
  if (!in_own_memory) return;
  fuzz::require(d.arena().walk([](const dos::Mcb&) {}) == dos::DosError::none, "the arena holds together");
  // A program that gave back the memory its stack lies in has no claim on those words.
  const dos::Mcb own = d.arena().read(static_cast<std::uint16_t>(psp - 1));
  if (own.owner == psp && own.size_paragraphs >= buffer_offset / 16) {
    for (std::uint16_t i = 0; i < stack_words; ++i)
      fuzz::require(mem.read16(psp, static_cast<std::uint16_t>(stack_top + 2 * i)) ==
                        static_cast<std::uint16_t>(0xA55A ^ i * 0x0101),
                    "the words on the caller's stack are kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  one_call({std::span<const std::uint8_t>(data, size)});
  return 0;
}
