// A long run of a busy guest: a program that works a little, polls the keyboard, asks DOS and the
// BIOS the time, and every 1024 rounds writes a file and a dot, for thousands of slices with keys
// typed all the while. The machine keeps running, and what the guest counted matches what the
// host sent: no key lost, no DOS call failed (a leaked file handle would soon fail the create),
// the tick count right for the machine time that passed. MSN_LONG_RUN_SLICES asks for a longer
// run than CI's.
//
// Guests that keep rewriting their code make the CPU engine translate without end: the machine
// stays within its memory bound and does not crash when the engine's buffer fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/pc_test.h"
#include "frontend/key_feeder.h"
#include "frontend/key_script.h"
#include "machine/clock.h"
#include "machine/keyboard_controller.h"
#include "machine/pic.h"

namespace {

// 20000 instructions a slice: one millisecond of machine time.
int slices() {
  const char* text = std::getenv("MSN_LONG_RUN_SLICES");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 2'000;
}
constexpr int key_every_ms = 25;

// BUSY.COM, assembled at 0100h. Its counters lie at 1100h, on a page of their own: a store into a
// page the CPU engine has translated code from costs it a retranslation.
const std::vector<std::uint8_t> busy_program = {
    0xFC,                                // cld
    0xBF, 0x00, 0x11,                    // mov di,1100h
    0x31, 0xC0, 0xB9, 0x08, 0x00,        // xor ax,ax; mov cx,8
    0xF3, 0xAB,                          // rep stosw                       counters to zero
    0xB9, 0x40, 0x00,                    // main:   mov cx,64               some work between calls
    0x01, 0xCA,                          // spin:   add dx,cx
    0xE2, 0xFC,                          //         loop spin
    0xB4, 0x01, 0xCD, 0x16,              //         mov ah,01h; int 16h     a key waiting?
    0x74, 0x08,                          //         jz no_key
    0xB4, 0x00, 0xCD, 0x16,              //         mov ah,00h; int 16h     take it
    0xFF, 0x06, 0x00, 0x11,              //         inc word [keys]
    0xB4, 0x2C, 0xCD, 0x21,              // no_key: mov ah,2Ch; int 21h     DOS: time of day
    0xFF, 0x06, 0x02, 0x11,              //         inc word [dos_calls]
    0xB4, 0x00, 0xCD, 0x1A,              //         mov ah,00h; int 1Ah     BIOS: tick count
    0x89, 0x16, 0x04, 0x11,              //         mov [last_tick],dx
    0x83, 0x06, 0x06, 0x11, 0x01,        //         add word [rounds],1
    0x83, 0x16, 0x08, 0x11, 0x00,        //         adc word [rounds+2],0
    0xF7, 0x06, 0x06, 0x11, 0xFF, 0x03,  //         test word [rounds],03FFh
    0x75, 0xC9,                          //         jnz main
    0xB4, 0x3C, 0x31, 0xC9,              //         mov ah,3Ch; xor cx,cx   every 1024 rounds:
    0xBA, 0x73, 0x01, 0xCD, 0x21,        //         mov dx,file_name; int 21h  create BUSY.DAT,
    0x72, 0x20,                          //         jc failed
    0x89, 0xC3,                          //         mov bx,ax
    0xB4, 0x40, 0xB9, 0x10, 0x00,        //         mov ah,40h; mov cx,16   write the marker,
    0xBA, 0x7C, 0x01, 0xCD, 0x21,        //         mov dx,marker; int 21h
    0x72, 0x12,                          //         jc failed
    0xB4, 0x3E, 0xCD, 0x21,              //         mov ah,3Eh; int 21h     close it
    0x72, 0x0C,                          //         jc failed
    0xFF, 0x06, 0x0A, 0x11,              //         inc word [files]
    0xB4, 0x02, 0xB2, 0x2E, 0xCD, 0x21,  //         mov ah,02h; mov dl,'.'; int 21h  and a dot
    0xEB, 0x9E,                          //         jmp main
    0xFF, 0x06, 0x0C, 0x11,              // failed: inc word [failures]
    0xEB, 0x98,                          //         jmp main
    'B', 'U', 'S', 'Y', '.', 'D', 'A', 'T', 0,                                        // file_name
    'B', 'U', 'S', 'Y', 'L', 'O', 'O', 'P', 'C', 'O', 'U', 'N', 'T', 'E', 'R', 'S',  // marker
};
constexpr std::uint16_t keys_at = 0x1100, dos_calls_at = 0x1102, last_tick_at = 0x1104, rounds_at = 0x1106,
                        files_at = 0x110A, failures_at = 0x110C;
constexpr std::uint32_t rounds_per_file = 1024;

class LongRun : public test_support::PcTest {};

TEST_F(LongRun, ABusyGuestKeepsRunningAndLosesNothing) {
  const int run_slices = slices();
  // Keys for all but the last quarter of the run, so that every one has been read by its end.
  const int typed_keys = run_slices * 3 / 4 / key_every_ms;
  drive_.write("BUSY.COM", busy_program);
  boot();
  std::string script = "BUSY{Enter}";
  for (int i = 0; i < typed_keys; ++i) script += "{Wait " + std::to_string(key_every_ms) + "}k";
  frontend::KeyScript parsed = frontend::parse_key_script(script);
  ASSERT_TRUE(parsed.ok());
  frontend::KeyFeeder feeder(std::move(parsed.events));
  machine().set_slice_observer(
      [&] { feeder.step(machine().keyboard(), machine().pic(), memory(), machine().clock().now_ns()); });
  for (int i = 0; i < run_slices; ++i)
    ASSERT_EQ(machine().run_slice(), machine::MachineState::running) << "slice " << i << ": " << machine().last_error();
  machine().set_slice_observer({});

  const auto block = program_block("BUSY");
  ASSERT_TRUE(block.has_value()) << "the program is still there";
  const std::uint16_t psp = block->block();
  const auto word = [&](std::uint16_t at) { return memory().read16(psp, at); };
  const std::uint32_t rounds = word(rounds_at) | std::uint32_t{word(rounds_at + 2)} << 16;
  RecordProperty("slices", run_slices);
  RecordProperty("guest_rounds", static_cast<int>(rounds));

  EXPECT_TRUE(feeder.used_up(machine().keyboard()));
  // The guest's counters are words: a long run wraps them.
  EXPECT_EQ(word(keys_at), static_cast<std::uint16_t>(typed_keys));
  EXPECT_EQ(word(dos_calls_at), static_cast<std::uint16_t>(rounds));
  EXPECT_GT(rounds, std::uint32_t{rounds_per_file} * 10);
  EXPECT_EQ(word(files_at), static_cast<std::uint16_t>(rounds / rounds_per_file));
  EXPECT_EQ(word(failures_at), 0);
  EXPECT_EQ(drive_.read("BUSY.DAT"), "BUSYLOOPCOUNTERS");

  // The BIOS counted every tick of the machine time that passed, and the guest saw the count.
  const std::uint32_t ticks = memory().read16(0x40, 0x6C) | std::uint32_t{memory().read16(0x40, 0x6E)} << 16;
  const std::uint64_t due = machine().clock().now_ns() / machine::Clock::timer_period_ns;
  EXPECT_NEAR(static_cast<double>(ticks), static_cast<double>(due), 1.0);
  EXPECT_LE(static_cast<std::uint16_t>(ticks - word(last_tick_at)), 1u);
  EXPECT_GE(machine().clock().now_ns(), std::uint64_t(run_slices) * 1'000'000 * 9 / 10);
}

// The process's resident memory in MB.
long resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool memory_is_measurable = false;  // the sanitizer's shadow memory counts as resident
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memory_is_measurable = false;
#else
constexpr bool memory_is_measurable = true;
#endif
#else
constexpr bool memory_is_measurable = true;
#endif
constexpr long resident_bound_mb = 64;

// Types the program's name at the prompt and runs slices until it has started.
void start_program(test_support::PcTest& test, machine::Machine& m, const std::string& name,
                   const std::function<bool()>& started) {
  frontend::KeyScript parsed = frontend::parse_key_script(name + "{Enter}");
  ASSERT_TRUE(parsed.ok());
  frontend::KeyFeeder feeder(std::move(parsed.events));
  m.set_slice_observer([&] { feeder.step(m.keyboard(), m.pic(), m.memory(), m.clock().now_ns()); });
  for (int i = 0; i < 5'000 && !started(); ++i) ASSERT_EQ(m.run_slice(), machine::MachineState::running);
  m.set_slice_observer({});
  ASSERT_TRUE(started()) << name << " did not start";
  (void)test;
}

// PATCH.COM: at every timer tick 3,000 rounds that each change the immediate of an instruction a
// few bytes on, in the same block, so every round runs freshly translated code; then HLT.
const std::vector<std::uint8_t> patching_program = {
    0x31, 0xC0,                          //       xor ax,ax
    0xA3, 0x00, 0x11,                    //       mov [1100h],ax       rounds
    0xA3, 0x02, 0x11,                    //       mov [1102h],ax
    0xA3, 0x04, 0x11,                    //       mov [1104h],ax       failures
    0xB9, 0xB8, 0x0B,                    // tick: mov cx,3000
    0x2E, 0xFE, 0x06, 0x14, 0x01,        // l:    inc byte [cs:0114h]  the immediate below
    0xB0, 0x00,                          //       mov al,0
    0x66, 0xFF, 0x06, 0x00, 0x11,        //       inc dword [1100h]
    0x3A, 0x06, 0x00, 0x11,              //       cmp al,[1100h]       the byte it ran is the count's
    0x74, 0x04,                          //       je ok
    0xFF, 0x06, 0x04, 0x11,              //       inc word [1104h]
    0xE2, 0xE8,                          // ok:   loop l
    0xFB, 0xF4,                          //       sti; hlt
    0xEB, 0xE1,                          //       jmp tick
};

// One slice of the busy guest's count is a millisecond: the same count gives the machine time
// here (MSN_LONG_RUN_SLICES=600000 for ten minutes).
TEST_F(LongRun, ACodePatchingGuestStaysWithinItsMemory) {
  const std::uint64_t machine_ns = std::uint64_t(slices()) * 1'000'000;
  drive_.write("PATCH.COM", patching_program);
  boot();
  start_program(*this, machine(), "PATCH", [&] { return program_block("PATCH").has_value(); });
  const std::uint64_t start_ns = machine().clock().now_ns();
  while (machine().clock().now_ns() - start_ns < machine_ns)
    ASSERT_EQ(machine().run_slice(), machine::MachineState::running) << machine().last_error();
  const auto block = program_block("PATCH");
  ASSERT_TRUE(block.has_value()) << "the program is still there";
  const std::uint16_t psp = block->block();
  const std::uint32_t rounds = memory().read16(psp, 0x1100) | std::uint32_t{memory().read16(psp, 0x1102)} << 16;
  RecordProperty("guest_rounds", static_cast<int>(rounds));
  RecordProperty("resident_mb", static_cast<int>(resident_mb()));
  const std::uint64_t ticks = machine_ns / machine::Clock::timer_period_ns;
  EXPECT_GE(rounds, (ticks - 1) * 3000);
  EXPECT_EQ(memory().read16(psp, 0x1104), 0) << "a round ran stale code";
  if (memory_is_measurable) {
    EXPECT_LT(resident_mb(), resident_bound_mb);
  }
}

// BASIC 1.25 jumps into the ROM BASIC this machine has not, and spins there copying code.
TEST_F(LongRun, BasicWithoutItsRomStaysWithinItsMemory) {
  const std::filesystem::path basic = std::filesystem::path(MSN_CORPUS_DIR) / "msdos" / "v1.25_bin_BASIC.COM";
  if (!std::filesystem::exists(basic)) GTEST_SKIP() << "no corpus at " << basic;
  std::filesystem::copy_file(basic, drive_.path() / "BASIC.COM");
  boot();
  start_program(*this, machine(), "BASIC", [&] { return program_block("BASIC").has_value(); });
  const int run_slices = slices() / 20;  // every slice translates afresh: slow
  for (int i = 0; i < run_slices; ++i)
    ASSERT_EQ(machine().run_slice(), machine::MachineState::running) << "slice " << i << ": " << machine().last_error();
  RecordProperty("resident_mb", static_cast<int>(resident_mb()));
  if (memory_is_measurable) {
    EXPECT_LT(resident_mb(), resident_bound_mb);
  }
}

}  // namespace
