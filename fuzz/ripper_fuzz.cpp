// The ripper on random memory: any range in memory of any content is ripped to the end ("All
// done.", or refused when its end lies below its start), and its tables never count past their
// slots, however many jumps, calls and routines the bytes make up. The tables sit in front of a
// guard that must stay untouched.
//
// Input: a mode byte (bit 0: the rest of memory is zero rather than random; bit 1: the range as
// given, else cut to 4 KiB so that most rips take milliseconds), the segment, the start and the
// end offset (little endian), then bytes repeated over the range from its start on: a few bytes
// of jumps fill the label table, one prefix byte makes a whole segment of prefixes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/stream_console.h"
#include "disasm/disasm_state.h"
#include "fuzz_check.h"
#include "ripper/rip_driver.h"
#include "ripper/rip_tables.h"
#include "scripted_services.h"

namespace {

constexpr std::size_t header_bytes = 7;
constexpr std::uint16_t usual_range_bytes = 0x1000;
constexpr std::uint8_t guard_byte = 0xA5;

struct GuardedTables {
  ripper::RipTables tables;
  std::array<std::uint8_t, 256> guard{};
};

// The scripted DOS with the one file a rip writes kept as plain text, as a rip of a whole
// segment writes megabytes.
class RipServices : public test_support::ScriptedServices {
 public:
  static constexpr std::uint16_t handle = 5;
  std::string file;
  bool created = false;
  bool open = false;

  void start() {
    file.clear();
    created = open = false;
    log.clear();
  }
  platform::DosResult dos_create(std::string_view) override {
    file.clear();
    created = open = true;
    return {false, handle, 0};
  }
  platform::DosResult dos_write_bytes(std::uint16_t h, std::string_view data) override {
    fuzz::require(open && h == handle, "the rip writes only to the file it created");
    file.append(data);
    return {false, static_cast<std::uint16_t>(data.size()), 0};
  }
  platform::DosResult dos_write(std::uint16_t h, platform::FarAddress buffer, std::uint16_t count) override {
    fuzz::require(open && h == handle, "the rip writes only to the file it created");
    for (std::uint16_t i = 0; i < count; ++i)
      file.push_back(static_cast<char>(mem.read8(buffer.segment, static_cast<std::uint16_t>(buffer.offset + i))));
    return {false, count, 0};
  }
  platform::DosResult dos_close(std::uint16_t h) override {
    fuzz::require(open && h == handle, "the rip closes the file it created, once");
    open = false;
    return {};
  }
};

RipServices& services() {
  static RipServices shared;  // its memory is 1 MiB + 64 KiB: made once
  return shared;
}

GuardedTables& guarded() {
  static const std::unique_ptr<GuardedTables> made = std::make_unique<GuardedTables>();
  return *made;
}

// The same input gives the same memory, so a saved crash repeats.
void fill_random(platform::Memory& m, const std::uint8_t* data, std::size_t size) {
  std::uint64_t state = 0x9E3779B97F4A7C15ull ^ size;
  for (std::size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 0x100000001B3ull;
  const std::span<std::uint8_t> bytes = m.all();
  for (std::size_t at = 0; at < bytes.size(); at += sizeof state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(bytes.data() + at, &state, std::min(sizeof state, bytes.size() - at));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < header_bytes) return 0;
  RipServices& s = services();
  platform::Memory& m = s.mem;
  if ((data[0] & 1) == 0) {
    fill_random(m, data, size);
  } else {
    std::fill(m.all().begin(), m.all().end(), std::uint8_t{0});
  }
  const auto segment = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  const auto offset = static_cast<std::uint16_t>(data[3] | data[4] << 8);
  auto end_offset = static_cast<std::uint16_t>(data[5] | data[6] << 8);
  if ((data[0] & 2) == 0 && end_offset >= offset && end_offset - offset > usual_range_bytes)
    end_offset = static_cast<std::uint16_t>(offset + usual_range_bytes);
  const std::uint8_t* code = data + header_bytes;
  const std::size_t code_bytes = size - header_bytes;
  const std::size_t range_bytes = end_offset >= offset ? end_offset - offset : 0;
  for (std::size_t i = 0; code_bytes != 0 && i < std::max(range_bytes, code_bytes); ++i)
    m.write8(segment, static_cast<std::uint16_t>(offset + i), code[i % code_bytes]);
  s.start();

  GuardedTables& g = guarded();
  g.guard.fill(guard_byte);
  console::StreamConsole progress;
  disasm::DisasmState disasm(m);
  ripper::rip_code({progress, s, disasm, g.tables}, {segment, offset, end_offset, "RIP.ASM"});

  const ripper::RipTables& t = g.tables;
  fuzz::require(std::ranges::all_of(g.guard, [](std::uint8_t b) { return b == guard_byte; }),
                "nothing is written behind the tables");
  fuzz::require(t.label_count <= ripper::label_slots, "label_table counts at most its slots");
  fuzz::require(t.call_count <= ripper::call_slots, "call_table counts at most its slots");
  fuzz::require(t.range_count <= ripper::range_slots, "range_table counts at most its slots");
  fuzz::require(t.scanned_ranges <= ripper::range_slots, "the scan walked at most range_slots pieces");
  for (std::size_t i = 0; i < t.scanned_ranges && i < ripper::range_slots; ++i) {
    fuzz::require(t.range_labels[i].first <= t.range_labels[i].end, "a piece's labels are a range");
    fuzz::require(t.range_labels[i].end <= t.label_count, "a piece's labels are in label_table");
  }
  for (std::size_t i = 0; i < t.label_count && i < ripper::label_slots; ++i)
    fuzz::require(t.label_table[i].number < ripper::label_slots, "label numbers keep four digits");
  fuzz::require(disasm.disasm_quiet == 1, "the disassembler is left quiet");
  const std::string_view said = progress.text();
  if (end_offset < offset) {
    // A range that would wrap round the segment is refused before anything is written.
    fuzz::require(!s.created && !said.empty(), "a backward range is refused with a message");
    return 0;
  }
  constexpr std::string_view done = "All done.\n";
  const bool ends_done = said.size() >= done.size() && said.substr(said.size() - done.size()) == done;
  fuzz::require(ends_done, "the rip ends with All done.");
  fuzz::require(s.created && !s.open, "the rip writes its file and closes it");
  fuzz::require(s.file.ends_with("CSEG\tENDS\r\nEND"), "the file ends with the trailer");
  return 0;
}
