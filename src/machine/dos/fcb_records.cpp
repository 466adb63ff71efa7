// FCB reads and writes, a record at a time through the DTA: sequential (14h, 15h) at current
// block and record, random (21h, 22h) at the random record, and random blocks of CX records
// (27h, 28h). AL: 00h done, 01h end of file (reads) or disk full (writes), 02h the DTA would
// pass the end of its segment, 03h a last partial record, padded with zeros.
#include <algorithm>

#include "machine/dos/fcb_file.h"
#include "machine/dos/file_layer.h"
#include "machine/dos/host_io.h"

namespace machine::dos {

namespace {

constexpr std::uint64_t segment_bytes = 0x10000;
constexpr std::uint64_t file_pointer_end = 0x100000000ull;

struct Transfer {
  std::uint8_t status = fcb::ok;
  std::uint32_t records = 0;
};

bool wraps(platform::FarAddress dta, std::uint64_t bytes) { return dta.offset + bytes > segment_bytes; }

Transfer read_records(Dos& dos, const Fcb& f, std::uint32_t first, std::uint32_t count) {
  const std::uint32_t record_bytes = f.record_bytes();
  const std::uint64_t wanted = std::uint64_t{count} * record_bytes;
  if (wraps(dos.dta(), wanted)) return {fcb::segment_wrap, 0};
  const std::uint64_t position = std::uint64_t{first} * record_bytes;
  const auto located = fcb_file(dos, f);
  if (!located || position >= file_pointer_end) return {fcb::end_of_file, 0};
  const auto host = open_host(located->path, Access::read, Creation::open);
  if (!host.ok()) return {fcb::end_of_file, 0};

  std::vector<std::uint8_t> data(static_cast<std::size_t>(wanted));
  const std::uint32_t got = read_at(host->fd(), static_cast<std::uint32_t>(position), data);
  Transfer t{fcb::ok, got / record_bytes};
  if (got % record_bytes != 0) {
    // The last record is handed out whole, its missing part zero.
    ++t.records;
    t.status = fcb::partial_record;
    std::fill(data.begin() + got, data.begin() + std::ptrdiff_t{t.records} * record_bytes, 0);
  } else if (t.records < count) {
    t.status = fcb::end_of_file;
  }
  dos.memory().write_block(dos.dta(), std::span(data).first(std::size_t{t.records} * record_bytes));
  return t;
}

Transfer write_records(Dos& dos, Fcb& f, std::uint32_t first, std::uint32_t count) {
  const std::uint32_t record_bytes = f.record_bytes();
  const std::uint64_t wanted = std::uint64_t{count} * record_bytes;
  if (wraps(dos.dta(), wanted)) return {fcb::segment_wrap, 0};
  const std::uint64_t position = std::uint64_t{first} * record_bytes;
  const auto located = fcb_file(dos, f);
  if (!located || position >= file_pointer_end || !host_writable(located->path)) return {fcb::disk_full, 0};
  const auto host = open_host(located->path, Access::write, Creation::open);
  if (!host.ok()) return {fcb::disk_full, 0};

  Transfer t;
  if (count == 0) {
    // 28h with CX = 0 sets the file's length to the random record.
    if (!set_length(host->fd(), static_cast<std::uint32_t>(position))) t.status = fcb::disk_full;
  } else {
    const auto data = read_guest(dos.memory(), dos.dta(), static_cast<std::size_t>(wanted));
    const std::uint32_t put = write_at(host->fd(), static_cast<std::uint32_t>(position), data);
    t.records = put / record_bytes;
    if (put < wanted) t.status = fcb::disk_full;
  }
  if (const auto info = entry_info(host->fd()); info.ok()) {
    f.set_dword(fcb::file_size, info->size_bytes);
    f.set_word(fcb::date, info->stamp.date);
    f.set_word(fcb::time, info->stamp.time);
  }
  return t;
}

Fcb fcb_at_ds_dx(Dos& dos, const Registers& regs) { return Fcb(dos.memory(), {regs.ds, regs.dx()}); }

Result sequential_read(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const std::uint32_t record = f.sequential_record();
  const Transfer t = read_records(dos, f, record, 1);
  f.set_sequential_record(record + t.records);
  regs.set_al(t.status);
  return Result::ok();
}

Result sequential_write(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const std::uint32_t record = f.sequential_record();
  const Transfer t = write_records(dos, f, record, 1);
  f.set_sequential_record(record + t.records);
  regs.set_al(t.status);
  return Result::ok();
}

// 21h and 22h move current block and record to the random record first, and not on.
Result random_read(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const std::uint32_t record = f.random_record();
  f.set_sequential_record(record);
  regs.set_al(read_records(dos, f, record, 1).status);
  return Result::ok();
}

Result random_write(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const std::uint32_t record = f.random_record();
  f.set_sequential_record(record);
  regs.set_al(write_records(dos, f, record, 1).status);
  return Result::ok();
}

// 27h and 28h move the random record, and current block and record with it, past what they did.
Result block_result(Registers& regs, Fcb& f, std::uint32_t first, const Transfer& t) {
  f.set_random_record(first + t.records);
  f.set_sequential_record(first + t.records);
  regs.set_cx(static_cast<std::uint16_t>(t.records));
  regs.set_al(t.status);
  return Result::ok();
}

Result block_read(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const std::uint32_t first = f.random_record();
  return block_result(regs, f, first, read_records(dos, f, first, regs.cx()));
}

Result block_write(Dos& dos, Registers& regs) {
  Fcb f = fcb_at_ds_dx(dos, regs);
  const std::uint32_t first = f.random_record();
  return block_result(regs, f, first, write_records(dos, f, first, regs.cx()));
}

}  // namespace

void add_fcb_record_functions(FunctionTable& table) {
  table[0x14] = sequential_read;
  table[0x15] = sequential_write;
  table[0x21] = random_read;
  table[0x22] = random_write;
  table[0x27] = block_read;
  table[0x28] = block_write;
}

}  // namespace machine::dos
