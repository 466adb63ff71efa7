// Folders and the drive: make, remove and change directory (39h-3Bh), the current directory
// (47h), the current drive (0Eh, 19h) and its free space (36h). There is one drive, C:.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "machine/dos/drive.h"
#include "machine/dos/file_layer.h"
#include "machine/dos/guest_text.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

namespace {

constexpr std::uint8_t default_drive = 0;       // DL = 0: the current drive, in 36h and 47h
constexpr std::uint8_t drive_c_one_based = drive_c_number + 1;
constexpr std::uint8_t drive_letters = 3;       // 0Eh reports A: to C:
constexpr std::uint16_t bytes_per_sector = 512;
constexpr std::uint16_t max_sectors_per_cluster = 64;
constexpr std::uint16_t max_clusters = 0xFFFF;

bool names_drive_c(std::uint8_t one_based) { return one_based == default_drive || one_based == drive_c_one_based; }

Result make_directory(Dos& dos, Registers& regs) {
  const auto located = dos.drive().locate(name_at_ds_dx(dos.memory(), regs));
  if (!located.ok() || located->dos.wildcards || located->dos.device != Device::none)
    return Result::fail(DosError::path_not_found);
  if (located->kind != EntryKind::missing) return Result::fail(DosError::access_denied);
  // Every folder must be able to become the current directory.
  if (join_components(located->dos.components).size() > max_directory_bytes) return Result::fail(DosError::path_not_found);
  if (!host_writable(located->folder)) return Result::fail(DosError::access_denied);
  if (::mkdir(located->path.c_str(), 0777) != 0) return Result::fail(DosError::access_denied);
  return Result::ok();
}

Result remove_directory(Dos& dos, Registers& regs) {
  Drive& drive = dos.drive();
  const auto located = drive.locate(name_at_ds_dx(dos.memory(), regs));
  if (!located.ok() || located->kind != EntryKind::directory) return Result::fail(DosError::path_not_found);
  const auto& components = located->dos.components;
  if (components.empty()) return Result::fail(DosError::access_denied);
  const auto current = drive.current_directory();
  if (components.size() <= current.size() && std::equal(components.begin(), components.end(), current.begin()))
    return Result::fail(DosError::current_directory);
  if (!host_writable(located->folder)) return Result::fail(DosError::access_denied);
  // Not empty (host entries DOS does not see count too) or anything else: access denied.
  if (::rmdir(located->path.c_str()) != 0) return Result::fail(DosError::access_denied);
  return Result::ok();
}

Result change_directory(Dos& dos, Registers& regs) {
  const DosError error = dos.drive().change_directory(name_at_ds_dx(dos.memory(), regs));
  return error == DosError::none ? Result::ok() : Result::fail(error);
}

Result current_directory(Dos& dos, Registers& regs) {
  if (!names_drive_c(regs.dl())) return Result::fail(DosError::invalid_drive);
  const std::string text = dos.drive().current_directory_text();
  platform::Memory& m = dos.memory();
  for (std::uint16_t i = 0; i < text.size(); ++i)
    m.write8(regs.ds, static_cast<std::uint16_t>(regs.si() + i), static_cast<std::uint8_t>(text[i]));
  m.write8(regs.ds, static_cast<std::uint16_t>(regs.si() + text.size()), 0);
  regs.set_ax(0x0100);  // what DOS leaves in AX; some programs test it
  return Result::ok();
}

// 0Eh: there is no other drive to select; AL tells how many letters there are.
Result select_drive(Dos&, Registers& regs) {
  regs.set_al(drive_letters);
  return Result::ok();
}

Result current_drive(Dos&, Registers& regs) {
  regs.set_al(drive_c_number);
  return Result::ok();
}

// 36h in the terms of a FAT disk: sectors of 512 bytes, clusters of up to 64 sectors and at most
// FFFFh of them, so a large host disk shows as the largest disk DOS knows.
Result free_space(Dos& dos, Registers& regs) {
  if (!names_drive_c(regs.dl())) {
    regs.set_ax(0xFFFF);
    return Result::ok();
  }
  const DriveSpace space = dos.drive().space();
  std::uint16_t sectors = 1;
  while (sectors < max_sectors_per_cluster && space.total_bytes / (std::uint64_t{sectors} * bytes_per_sector) > max_clusters)
    sectors = static_cast<std::uint16_t>(sectors * 2);
  const std::uint64_t cluster_bytes = std::uint64_t{sectors} * bytes_per_sector;
  const auto clusters = [&](std::uint64_t bytes) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(bytes / cluster_bytes, max_clusters));
  };
  regs.set_ax(sectors);
  regs.set_bx(clusters(space.free_bytes));
  regs.set_cx(bytes_per_sector);
  regs.set_dx(clusters(space.total_bytes));
  return Result::ok();
}

}  // namespace

void add_directory_functions(FunctionTable& table) {
  table[0x0E] = select_drive;
  table[0x19] = current_drive;
  table[0x36] = free_space;
  table[0x39] = make_directory;
  table[0x3A] = remove_directory;
  table[0x3B] = change_directory;
  table[0x47] = current_directory;
  add_find_functions(table);
}

}  // namespace machine::dos
