#pragma once
// The DOS and BIOS services the tool relies on, one call each. In the machine every call is a real
// guest interrupt (so other resident programs, and the tool's own trigger handler, see it); tests of
// the console and the screens may use a scripted stand-in.
//
// DOS reports a failure with the carry flag and an error code in AX; the tool does not examine the
// codes, but a caller may look at `carry` to decide not to go on (a failed open touches no handle).
#include <cstdint>
#include <string_view>

#include "platform/memory.h"

namespace platform {

struct DosResult {
  bool carry = false;       // set: the call failed, `ax` is the DOS error code
  std::uint16_t ax = 0;
  std::uint16_t dx = 0;     // the second result word where a call has one (4400h: device word)
  bool ok() const { return !carry; }
};

struct CursorState {
  std::uint8_t column = 0;  // 0-based, as int 10h 03h reports it
  std::uint8_t row = 0;
  std::uint16_t shape = 0;  // CH:CL, start and end scan line
};

class Services {
 public:
  virtual ~Services() = default;

  // The live memory: the text page at B800:0000, the BIOS data area, everything the tools inspect.
  virtual Memory& memory() = 0;

  // BIOS keyboard, int 16h 00h: waits for a key; AH scan code, AL ASCII code (0 for extended keys).
  virtual std::uint16_t bios_read_key() = 0;
  // BIOS video, int 10h.
  virtual std::uint8_t bios_video_mode() = 0;                 // 0Fh: AL
  virtual void bios_set_video_mode(std::uint8_t mode) = 0;    // 00h: mode 3 clears the screen
  virtual CursorState bios_cursor() = 0;                      // 03h, page 0
  virtual void bios_set_cursor(std::uint8_t column, std::uint8_t row) = 0;  // 02h, page 0
  virtual void bios_set_cursor_shape(std::uint16_t shape) = 0;              // 01h

  // DOS, int 21h.
  virtual FarAddress dos_indos_flag_address() = 0;                     // 34h: ES:BX
  virtual FarAddress dos_get_vector(std::uint8_t number) = 0;         // 35h: ES:BX
  virtual void dos_set_vector(std::uint8_t number, FarAddress handler) = 0;  // 25h: DS:DX
  [[noreturn]] virtual void dos_stay_resident(std::uint16_t paragraphs) = 0;  // 31h, AL = 0
  [[noreturn]] virtual void dos_exit(std::uint8_t status) = 0;               // 4Ch
  virtual DosResult dos_release_memory(std::uint16_t segment) = 0;   // 49h: ES
  virtual DosResult dos_create(std::string_view name) = 0;           // 3Ch, CX = 0: AX handle
  virtual DosResult dos_open(std::string_view name, std::uint8_t mode) = 0;  // 3Dh: AX handle
  virtual DosResult dos_seek(std::uint16_t handle, std::uint32_t position) = 0;  // 4200h: CX:DX
  // 3Fh / 40h with DS:DX = buffer in guest memory (the text page itself, for the swap file).
  virtual DosResult dos_read(std::uint16_t handle, FarAddress buffer, std::uint16_t count) = 0;
  virtual DosResult dos_write(std::uint16_t handle, FarAddress buffer, std::uint16_t count) = 0;
  // 40h from host bytes: copied into the tool's transfer area first (at most 4096 bytes a call).
  virtual DosResult dos_write_bytes(std::uint16_t handle, std::string_view bytes) = 0;
  virtual DosResult dos_close(std::uint16_t handle) = 0;             // 3Eh
  virtual DosResult dos_delete(std::string_view name) = 0;           // 41h
  virtual DosResult dos_device_info(std::uint16_t handle) = 0;       // 4400h: DX, bit 7 device

  // No DOS call: where the machine has a user outside it, tells that user where the file a rip
  // wrote lies on the host. Nothing elsewhere.
  virtual void announce_ripped_file(std::string_view /*dos_name*/) {}
};

}  // namespace platform
