/*
 * Carries out DOS file calls on host files through C stdio. A create or open puts its stream in
 * the first free slot of a fixed table and returns the slot's index plus `first_handle`; later
 * calls find the stream again through `file`. Data passes between the stream and the machine's
 * memory byte by byte, addressed by segment and offset. Host errors that go through `failed` leave
 * their text in `file_error_`, where the first one stays.
 */
#include "cli/host_file_services.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cli {
namespace {

// DOS error codes the callers may see in AX.
constexpr std::uint16_t error_invalid_function = 0x01;
constexpr std::uint16_t error_file_not_found = 0x02;
constexpr std::uint16_t error_too_many_open_files = 0x04;
constexpr std::uint16_t error_access_denied = 0x05;
constexpr std::uint16_t error_invalid_handle = 0x06;

}  // namespace

HostFileServices::~HostFileServices() {
  for (std::FILE*& f : files_)
    if (f != nullptr) std::fclose(f);
}

// std::exit does not unwind the stack, so a local object of this class is not destroyed; the C
// library itself flushes and closes the streams still open.
void HostFileServices::dos_stay_resident(std::uint16_t) { std::exit(0); }
void HostFileServices::dos_exit(std::uint8_t status) { std::exit(status); }

platform::DosResult HostFileServices::unsupported() { return {true, error_invalid_function, 0}; }

// errno is copied first, because building the message may change it. ENOENT becomes file not found
// (2); every other host error reaches the caller as access denied (5), and the real reason is only
// in the text.
platform::DosResult HostFileServices::failed(std::string_view what, std::string_view name) {
  const int code = errno;
  if (file_error_.empty())
    file_error_ = "cannot " + std::string(what) + " " + std::string(name) + ": " + std::strerror(code);
  return {true, code == ENOENT ? error_file_not_found : error_access_denied, 0};
}

// Handles 5 to 12 stand for slots 0 to 7. A handle outside that range or of a free slot gives
// null, which the callers answer with error_invalid_handle.
std::FILE* HostFileServices::file(std::uint16_t handle) const {
  if (handle < first_handle || handle >= first_handle + open_files) return nullptr;
  return files_[handle - first_handle];
}

platform::DosResult HostFileServices::open_with(std::string_view name, const char* mode) {
  std::size_t slot = 0;
  while (slot < files_.size() && files_[slot] != nullptr) ++slot;
  // Checked before fopen, so that a create with no slot free does not empty an existing file.
  if (slot == files_.size()) return {true, error_too_many_open_files, 0};
  const std::string path(name);
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) return failed(mode[0] == 'w' ? "create" : "open", name);
  files_[slot] = f;
  return {false, static_cast<std::uint16_t>(first_handle + slot), 0};
}

platform::DosResult HostFileServices::dos_create(std::string_view name) {
  return open_with(name, "w+b");
}

// Write-only access also gets "r+b", since "wb" would empty the file; a missing file is an error
// here and is not created.
platform::DosResult HostFileServices::dos_open(std::string_view name, std::uint8_t mode) {
  // Access mode in the low bits: 0 read, 1 write, 2 both.
  return open_with(name, (mode & 3) == 0 ? "rb" : "r+b");
}

platform::DosResult HostFileServices::dos_seek(std::uint16_t handle, std::uint32_t position) {
  std::FILE* f = file(handle);
  if (f == nullptr) return {true, error_invalid_handle, 0};
  if (std::fseek(f, static_cast<long>(position), SEEK_SET) != 0) return failed("seek in", "a file");
  // The position comes back as low word, then high word: 0x00012345 gives 0x2345 and 0x0001.
  return {false, static_cast<std::uint16_t>(position), static_cast<std::uint16_t>(position >> 16)};
}

platform::DosResult HostFileServices::dos_read(std::uint16_t handle, platform::FarAddress buffer,
                                               std::uint16_t count) {
  std::FILE* f = file(handle);
  if (f == nullptr) return {true, error_invalid_handle, 0};
  std::vector<std::uint8_t> bytes(count);
  const std::size_t got = std::fread(bytes.data(), 1, count, f);
  // The offset wraps within the segment: from 0xFFFE, the third byte lands at offset 0.
  for (std::size_t i = 0; i < got; ++i)
    memory_->write8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + i), bytes[i]);
  return {false, static_cast<std::uint16_t>(got), 0};
}

platform::DosResult HostFileServices::dos_write(std::uint16_t handle, platform::FarAddress buffer,
                                                std::uint16_t count) {
  std::vector<char> bytes(count);
  for (std::uint16_t i = 0; i < count; ++i)
    bytes[i] = static_cast<char>(
        memory_->read8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + i)));
  return dos_write_bytes(handle, std::string_view(bytes.data(), bytes.size()));
}

platform::DosResult HostFileServices::dos_write_bytes(std::uint16_t handle, std::string_view bytes) {
  std::FILE* f = file(handle);
  if (f == nullptr) return {true, error_invalid_handle, 0};
  const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), f);
  // A short write is noted in `file_error_` but returned without carry; the caller learns of it
  // from a count smaller than the one it asked for.
  if (put != bytes.size()) failed("write", "the file");
  return {false, static_cast<std::uint16_t>(put), 0};
}

platform::DosResult HostFileServices::dos_close(std::uint16_t handle) {
  std::FILE* f = file(handle);
  if (f == nullptr) return {true, error_invalid_handle, 0};
  // The slot is emptied first because the stream is gone even when fclose fails, and the
  // destructor must not close it again.
  files_[handle - first_handle] = nullptr;
  if (std::fclose(f) != 0) return failed("close", "the file");
  return {};
}

platform::DosResult HostFileServices::dos_delete(std::string_view name) {
  const std::string path(name);
  if (std::remove(path.c_str()) != 0) return failed("delete", name);
  return {};
}

platform::DosResult HostFileServices::dos_device_info(std::uint16_t handle) {
  if (file(handle) == nullptr) return {true, error_invalid_handle, 0};
  return {};
}

}  // namespace cli
