// The execution record over a few instructions of guest code: where instructions began, the
// indirect transfers with where they went, and the record read back from its map.
#include <gtest/gtest.h>

#include <vector>

#include "disasm/instruction_length.h"
#include "machine/execution_record.h"
#include "machine/machine.h"

namespace {

using machine::ExecutionRecord;
using platform::FarAddress;
using machine::Transfer;
using machine::TransferKind;

constexpr std::uint16_t seg = 0x1000;
// Linear address as the record keys it: at(0x103) is 0x10000 + 0x103 = 0x10103, too wide for 16
// bits.
constexpr std::uint32_t at(std::uint16_t offset) { return std::uint32_t{seg} * 16 + offset; }

// Runs the sample once in its constructor, so each test starts from a filled record and a guest
// spinning at 0110.
struct RecordedRun {
  machine::Machine m;
  // Must stay declared after m: its initializer takes m's memory, and members are built in
  // declaration order.
  ExecutionRecord record{m.memory(), disasm::instruction_length};
  RecordedRun() {
    // 0100 mov si,010Ah / 0103 jmp si / 0105 five bytes never run / 010A int 60h (to 0120, iret)
    // 010C call [0130h] (to 0124, ret) / 0110 jmp $
    const std::vector<std::uint8_t> code = {0xBE, 0x0A, 0x01, 0xFF, 0xE6, 0x90, 0x90, 0x90, 0x90, 0x90,
                                            0xCD, 0x60, 0xFF, 0x16, 0x30, 0x01, 0xEB, 0xFE};
    m.memory().write_block({seg, 0x100}, code);
    m.memory().write_block({seg, 0x120}, std::vector<std::uint8_t>{0xCF});
    m.memory().write_block({seg, 0x124}, std::vector<std::uint8_t>{0xC3});
    // The near call's pointer, low byte first: 0124h, the ret above.
    m.memory().write_block({seg, 0x130}, std::vector<std::uint8_t>{0x24, 0x01});
    m.set_vector(0x60, {seg, 0x120});
    machine::Registers r;
    r.cs = r.ds = r.es = r.ss = seg;
    r.eip = 0x100;
    r.esp = 0xFFFE;
    // IF is clear, so no timer interrupt can add a transfer of its own to the exact set compared
    // below.
    r.eflags = 0x0002;
    m.set_registers(r);
    m.set_execution_record(&record);
    m.set_recording(true);
    // One slice is enough: seven instructions run, then jmp $ repeats without reaching a new
    // address.
    m.run_slice();
  }
};

TEST(ExecutionRecord, MarksInstructionStartsAndIndirectTargets) {
  RecordedRun run;
  const std::uint16_t starts[] = {0x100, 0x103, 0x10A, 0x10C, 0x110, 0x120, 0x124};
  for (const std::uint16_t start : starts)
    EXPECT_TRUE(run.record.instruction_at(at(start))) << std::hex << start;
  // Operand bytes (0101, 0104, 010D), the skipped nops (0105, 0109) and the pointer at 0130, which
  // is read but not run.
  const std::uint16_t insides[] = {0x101, 0x104, 0x105, 0x109, 0x10D, 0x130};
  for (const std::uint16_t inside : insides)
    EXPECT_FALSE(run.record.instruction_at(at(inside))) << std::hex << inside;
  // The set is exact: iret, ret and the direct jmp $ must leave no entry.
  const std::set<Transfer> expected = {{at(0x103), at(0x10A), TransferKind::jump},
                                       {at(0x10A), at(0x120), TransferKind::interrupt},
                                       {at(0x10C), at(0x124), TransferKind::call}};
  EXPECT_EQ(run.record.transfers(), expected);
}

TEST(ExecutionRecord, NothingIsMarkedWhileRecordingIsOff) {
  RecordedRun run;
  run.record.clear();
  run.m.set_recording(false);
  // Back to 0100, otherwise the slice would only repeat jmp $. SP needs no reset, as iret and ret
  // have balanced the stack.
  run.m.set_registers([&] {
    machine::Registers r = run.m.registers();
    r.eip = 0x100;
    return r;
  }());
  run.m.run_slice();
  EXPECT_EQ(run.record.instruction_bytes_marked(), 0u);
}

TEST(ExecutionRecord, MapReadsBackAndRejectsWhatIsNoMap) {
  RecordedRun run;
  // Gives the map a load, so that comparing loads() below tests more than two empty results.
  run.record.note_load(at(0x100), 0x40);
  const std::string map = run.record.map_bytes();
  std::string error;
  const auto back = ExecutionRecord::from_map(map, run.m.memory(), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->transfers(), run.record.transfers());
  EXPECT_EQ(back->loads(), run.record.loads());
  EXPECT_EQ(back->instruction_bytes_marked(), run.record.instruction_bytes_marked());
  EXPECT_TRUE(back->instruction_at(at(0x10C)));

  std::string bad_kind = map;
  // Skips 20 leading bytes, one bit per byte of memory and 8 more bytes, to put an invalid kind
  // into the first transfer.
  bad_kind[20 + platform::memory_bytes / 8 + 8] = 9;
  // One byte short, a different tag at unchanged length, empty, and the bad kind.
  for (const std::string& broken : {map.substr(0, map.size() - 1), std::string("MSNMAP2") + map.substr(7),
                                    std::string(), bad_kind}) {
    EXPECT_FALSE(ExecutionRecord::from_map(broken, run.m.memory(), error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
