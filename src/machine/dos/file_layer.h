#pragma once
// What the handlers of the file layer share: the caller's open file behind a handle, guest buffers,
// and the registration of the topic files that dos.h's three entry points gather.
#include <cstdint>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/dos/file_table.h"

namespace machine::dos {

// The current process's open file behind a handle, or nullptr.
inline OpenFile* file_of_handle(Dos& dos, std::uint16_t handle) {
  return dos.files().file_of(dos.memory(), dos.current_psp(), handle);
}

inline std::vector<std::uint8_t> read_guest(const platform::Memory& memory, platform::FarAddress from, std::size_t bytes) {
  std::vector<std::uint8_t> data(bytes);
  memory.read_block(from, data);
  return data;
}

inline platform::FarAddress offset_by(platform::FarAddress at, std::uint16_t bytes) {
  return {at.segment, static_cast<std::uint16_t>(at.offset + bytes)};
}

// 4400h/4401h (files.cpp gathers them with the handle calls).
void add_ioctl_functions(FunctionTable& table);
// 41h, 43h, 56h: calls on directory entries by name.
void add_entry_functions(FunctionTable& table);
// 1Ah, 2Fh, 4Eh, 4Fh (directories.cpp gathers them).
void add_find_functions(FunctionTable& table);
// 14h, 15h, 21h, 22h, 27h, 28h: FCB reads and writes (fcb_files.cpp gathers them).
void add_fcb_record_functions(FunctionTable& table);

}  // namespace machine::dos
