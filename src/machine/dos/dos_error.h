#pragma once
// DOS error codes as int 21h returns them in AX with the carry flag set.
#include <cstdint>

namespace machine::dos {

enum class DosError : std::uint16_t {
  none = 0,
  invalid_function = 1,
  file_not_found = 2,
  path_not_found = 3,
  too_many_open_files = 4,
  access_denied = 5,
  invalid_handle = 6,
  arena_trashed = 7,
  not_enough_memory = 8,
  invalid_block = 9,
  bad_environment = 10,
  bad_format = 11,
  invalid_access = 12,
  invalid_data = 13,
  invalid_drive = 15,
  current_directory = 16,
  not_same_device = 17,
  no_more_files = 18,
  write_protected = 19,
  disk_full = 39,  // reported by 59h; writes report a short count instead
  file_exists = 80,
};

}  // namespace machine::dos
