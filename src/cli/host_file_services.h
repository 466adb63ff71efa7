#pragma once
// The DOS services of the batch command line: file calls go to host files, by the host path
// given as the name; there is no screen, keyboard or interrupt table behind this machine, so
// every other call fails with carry (or reads as nothing) and the two calls that end a program
// end this one.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/memory.h"
#include "platform/services.h"

namespace cli {

class HostFileServices final : public platform::Services {
 public:
  explicit HostFileServices(platform::Memory& memory) : memory_(&memory) {}
  HostFileServices(const HostFileServices&) = delete;
  HostFileServices& operator=(const HostFileServices&) = delete;
  ~HostFileServices() override;

  // The first failure of a file call, as the host reported it; empty while all went well.
  const std::string& file_error() const { return file_error_; }

  platform::Memory& memory() override { return *memory_; }

  std::uint16_t bios_read_key() override { return 0; }
  std::uint8_t bios_video_mode() override { return 3; }
  void bios_set_video_mode(std::uint8_t) override {}
  platform::CursorState bios_cursor() override { return {}; }
  void bios_set_cursor(std::uint8_t, std::uint8_t) override {}
  void bios_set_cursor_shape(std::uint16_t) override {}

  platform::FarAddress dos_indos_flag_address() override { return {}; }
  platform::FarAddress dos_get_vector(std::uint8_t) override { return {}; }
  void dos_set_vector(std::uint8_t, platform::FarAddress) override {}
  [[noreturn]] void dos_stay_resident(std::uint16_t) override;
  [[noreturn]] void dos_exit(std::uint8_t status) override;
  platform::DosResult dos_release_memory(std::uint16_t) override { return unsupported(); }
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

 private:
  // DOS keeps handles 0 to 4 for its standard devices; files get the ones after them.
  static constexpr std::uint16_t first_handle = 5;
  static constexpr std::size_t open_files = 8;

  static platform::DosResult unsupported();
  platform::DosResult failed(std::string_view what, std::string_view name);
  std::FILE* file(std::uint16_t handle) const;
  platform::DosResult open_with(std::string_view name, const char* mode);

  platform::Memory* memory_;
  std::array<std::FILE*, open_files> files_{};
  std::string file_error_;
};

}  // namespace cli
