#pragma once
// The tool's DOS and BIOS services as real guest interrupts: each call goes through the vector
// table, so other resident programs, and the tool's own trigger handler, see the tool's calls
// as they see any program's. Runs on a host task of the machine (a trap of MEMSNAT's code).
#include <cstdint>

#include "machine/machine.h"
#include "platform/services.h"

namespace tool_host {

class GuestServices final : public platform::Services {
 public:
  // `segment`: the copy of MEMSNAT the calls are made for; names and data handed to DOS go
  // through its transfer area.
  GuestServices(machine::Machine& machine, std::uint16_t segment);

  platform::Memory& memory() override { return machine_.memory(); }

  std::uint16_t bios_read_key() override;
  std::uint8_t bios_video_mode() override;
  void bios_set_video_mode(std::uint8_t mode) override;
  platform::CursorState bios_cursor() override;
  void bios_set_cursor(std::uint8_t column, std::uint8_t row) override;
  void bios_set_cursor_shape(std::uint16_t shape) override;

  platform::FarAddress dos_indos_flag_address() override;
  platform::FarAddress dos_get_vector(std::uint8_t number) override;
  void dos_set_vector(std::uint8_t number, platform::FarAddress handler) override;
  [[noreturn]] void dos_stay_resident(std::uint16_t paragraphs) override;
  [[noreturn]] void dos_exit(std::uint8_t status) override;
  platform::DosResult dos_release_memory(std::uint16_t segment) override;
  platform::DosResult dos_create(std::string_view name) override;
  platform::DosResult dos_open(std::string_view name, std::uint8_t mode) override;
  platform::DosResult dos_seek(std::uint16_t handle, std::uint32_t position) override;
  platform::DosResult dos_read(std::uint16_t handle, platform::FarAddress buffer,
                               std::uint16_t count) override;
  platform::DosResult dos_write(std::uint16_t handle, platform::FarAddress buffer,
                                std::uint16_t count) override;
  platform::DosResult dos_write_bytes(std::uint16_t handle, std::string_view bytes) override;
  platform::DosResult dos_close(std::uint16_t handle) override;
  platform::DosResult dos_delete(std::string_view name) override;
  platform::DosResult dos_device_info(std::uint16_t handle) override;
  void announce_ripped_file(std::string_view dos_name) override;

 private:
  machine::Registers registers() const;
  machine::Registers call(std::uint8_t interrupt, const machine::Registers& in);
  platform::DosResult dos(const machine::Registers& in);
  // Puts a name, zero-terminated, into the transfer area; DS:DX for the call.
  machine::Registers with_name(std::string_view name) const;

  machine::Machine& machine_;
  std::uint16_t segment_;
};

}  // namespace tool_host
