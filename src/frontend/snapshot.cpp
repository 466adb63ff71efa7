/*
 * Saves the machine's memory under a free number, then describes it in a text file and, when there
 * is something recorded, an execution map. take_snapshot chooses the registers first, and
 * write_snapshot claims the number by creating the .BIN; the other names are derived from that
 * path, so the .BIN must come first. The machine does not run between these steps, so the files
 * show the same moment. If a companion file fails, the set is removed and an error is returned in
 * place of the path.
 */
#include "frontend/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

#include "frontend/register_text.h"
#include "machine/bios/bios_data_area.h"
#include "machine/dos/arena.h"
#include "machine/dos/dos_layout.h"
#include "machine/execution_record.h"

namespace frontend {
namespace {

// Zero padding keeps the name within DOS's 8.3 form: 7 gives SNAP0007.BIN.
std::string snapshot_name(int number) {
  char name[24];  // room for any int, though the numbers stay below 10000
  std::snprintf(name, sizeof name, "SNAP%04d.BIN", number);
  return name;
}

// write may accept only part of the bytes, so the loop advances by what was taken. On false, errno
// still holds the reason for the caller.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// The program that owns a block, by the name in the header of the program's own block.
std::string owner_name(const machine::dos::Arena& arena, const machine::dos::Mcb& mcb) {
  if (mcb.free()) return "free";
  if (mcb.owner == machine::dos::Arena::owner_dos) return "DOS";
  // A block's header lies one paragraph below its memory: for owner 0B2Ch it is read at segment
  // 0B2Bh.
  const machine::dos::Mcb own = arena.read(static_cast<std::uint16_t>(mcb.owner - 1));
  return own.name.empty() ? "-" : own.name;
}

std::string memory_blocks_text(platform::Memory& memory) {
  namespace dos = machine::dos;
  const dos::Arena arena(memory, dos::layout::first_mcb_segment, dos::layout::memory_end_segment);
  std::string text = "Memory blocks (header segment, paragraphs, owner's PSP, owner):\n";
  const dos::DosError status = arena.walk([&](const dos::Mcb& mcb) {
    char line[64];
    std::snprintf(line, sizeof line, "%04X  %04X  %04X  %s\n", mcb.segment, mcb.size_paragraphs,
                  mcb.owner, owner_name(arena, mcb).c_str());
    text += line;
  });
  // The lines gathered before the break are kept.
  if (status != dos::DosError::none) text += "(the chain of blocks is broken here)\n";
  return text;
}

}  // namespace

std::string snapshot_text(platform::Memory& memory, const std::string& name, const SnapshotMoment& moment) {
  namespace bda = machine::bda;
  std::string text = name + ": the whole memory, 1 MiB + 64 KiB from 0000:0000\n";
  text += moment.interrupted ? "Registers of the program the pop-up interrupted:\n"
                             : "Registers of the CPU (no pop-up was open):\n";
  text += where_text(moment.registers) + "\n";
  text += general_registers_text(moment.registers) + "\n";
  char mode[32];
  std::snprintf(mode, sizeof mode, "Video mode %02Xh\n", memory.read8(bda::segment, bda::video_mode));
  text += mode;
  return text + memory_blocks_text(memory);
}

SnapshotResult take_snapshot(machine::Machine& machine, const std::filesystem::path& folder,
                             const machine::InterruptedProgramQuery& interrupted) {
  SnapshotMoment moment{machine.registers(), false};
  // The query may be empty, and calling an empty one would throw; without registers from it the
  // CPU's stay in place.
  if (interrupted) {
    if (const auto regs = interrupted()) moment = {*regs, true};
  }
  SnapshotResult result = write_snapshot(machine.memory(), folder);
  if (!result.written) return result;
  std::filesystem::path text_path = *result.written;
  text_path.replace_extension(".TXT");
  std::ofstream out(text_path, std::ios::binary | std::ios::trunc);
  out << snapshot_text(machine.memory(), result.written->filename().string(), moment);
  // Closing flushes the buffered text, so the test below also catches a write that fails only
  // then.
  out.close();
  if (!out) {
    // Half a snapshot would only mislead: the memory goes too.
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, so the original failure is still
    // reported.
    std::filesystem::remove(*result.written, ignored);
    std::filesystem::remove(text_path, ignored);
    return {std::nullopt, text_path.string() + ": cannot be written"};
  }
  // A map is also written after recording has stopped if marks remain, and during recording even
  // when nothing is marked yet.
  if (const machine::ExecutionRecord* record = machine.execution_record();
      record != nullptr && (machine.recording() || record->instruction_bytes_marked() != 0)) {
    std::filesystem::path map_path = *result.written;
    map_path.replace_extension(".MAP");
    std::ofstream map(map_path, std::ios::binary | std::ios::trunc);
    map << record->map_bytes();
    map.close();
    if (!map) {
      std::error_code ignored;
      std::filesystem::remove(*result.written, ignored);
      std::filesystem::remove(text_path, ignored);
      std::filesystem::remove(map_path, ignored);
      return {std::nullopt, map_path.string() + ": cannot be written"};
    }
  }
  return result;
}

std::string switch_recording(machine::Machine& machine) {
  machine.set_recording(!machine.recording());
  if (machine.execution_record() == nullptr) return "this machine keeps no execution record";
  // The state is read back after the switch, so the message tells what the machine now does.
  return machine.recording() ? "recording execution" : "recording stopped";
}

std::string describe(const SnapshotResult& result) {
  return result.written ? "snapshot written: " + result.written->string()
                        : "snapshot failed: " + result.error;
}

SnapshotResult write_snapshot(const platform::Memory& memory, const std::filesystem::path& folder) {
  // Gaps are filled: with 0000 and 0002 taken, the next snapshot is 0001.
  for (int number = 0; number < max_snapshots; ++number) {
    const std::filesystem::path path = folder / snapshot_name(number);
    // O_EXCL takes the number atomically: a file that appears meanwhile is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      // Only a taken name moves on to the next number; another error, such as a missing folder,
      // ends the search at once.
      if (errno == EEXIST) continue;
      return {std::nullopt, path.string() + ": " + std::strerror(errno)};
    }
    const auto bytes = memory.all();
    const bool ok = write_all(fd, bytes.data(), bytes.size());
    // close may overwrite errno, so the reason for a failed write is kept first.
    const int saved_errno = errno;
    // close stands first so that it runs even after a failed write. Its own failure counts too,
    // since some write errors are reported only then.
    if (::close(fd) != 0 || !ok) {
      const std::string why = std::strerror(ok ? errno : saved_errno);
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
      return {std::nullopt, path.string() + ": " + why};
    }
    return {path, {}};
  }
  return {std::nullopt, "all snapshot names SNAP0000.BIN to SNAP9999.BIN are taken in " +
                            folder.string()};
}

}  // namespace frontend
