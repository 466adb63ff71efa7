// The keyboard: scan codes from the controller through int 09h into the shift flags and the
// BIOS buffer, and out again through int 16h; a program hooking int 09h or int 15h sees what a
// PC shows it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "bios_machine.h"
#include "machine/keyboard_controller.h"

namespace bios_test {
namespace {

namespace bda = machine::bda;

constexpr std::uint16_t log_offset = 0x0300;    // words or bytes a routine records
constexpr std::uint16_t count_offset = 0x02FE;  // how many it has recorded

class KeyboardBench : public BiosMachine {
 public:
  void type(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t code : codes) m.keyboard().enqueue(code);
  }

  // A routine that reads keys with int 16h function `function` for ever, recording each AX.
  void start_reader(std::uint8_t function, std::uint16_t offset = code_offset) {
    place(offset, {
        0xBF, 0x00, 0x03,        // mov di, 0300h
        0xB4, function,          // again: mov ah, function
        0xCD, 0x16,              // int 16h
        0xAB,                    // stosw
        0xFF, 0x06, 0xFE, 0x02,  // inc word [02FEh]
        0xEB, 0xF5,              // jmp again
    });
    m.set_registers(entry(offset));
  }

  // Waits until `count` records were made, or the machine has idled long enough that no more come.
  void wait_for_records(std::uint16_t count) {
    run_until([&] { return guest16(count_offset) >= count && m.keyboard().idle(); });
    // Let anything left over arrive, so a surplus record shows.
    for (int i = 0; i < 50; ++i) m.run_slice();
  }

  std::vector<std::uint16_t> words_read() const {
    std::vector<std::uint16_t> words;
    for (std::uint16_t i = 0; i < guest16(count_offset); ++i)
      words.push_back(guest16(static_cast<std::uint16_t>(log_offset + 2 * i)));
    return words;
  }

  // Idles with interrupts on while the codes are taken.
  void type_into_idle_guest(std::initializer_list<std::uint8_t> codes) {
    run_code({0xFB});  // sti
    type(codes);
    run_until([&] { return m.keyboard().idle(); });
    for (int i = 0; i < 10; ++i) m.run_slice();
  }

  static Registers interrupts_off(Registers r) {
    r.eflags &= ~machine::flag::interrupt;
    return r;
  }

  Registers keyboard_call(std::uint16_t ax, std::uint16_t cx = 0) {
    Registers r = with_ax(ax);
    r.set_cx(cx);
    return call_bios(0x16, r);
  }
};

class Keyboard : public ::testing::Test, public KeyboardBench {};

struct WordsCase {
  const char* name;
  std::vector<std::uint8_t> codes;
  std::uint8_t function;
  std::vector<std::uint16_t> words;
};

TEST(KeyTyping, KeysReachInt16WithTheirAsciiAndScanCodes) {
  const WordsCase cases[] = {
      {"a", {0x1E, 0x9E}, 0x00, {0x1E61}},
      {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, 0x00, {0x1E41}},
      {"right Shift+1", {0x36, 0x02, 0x82, 0xB6}, 0x00, {0x0221}},
      {"Ctrl+c", {0x1D, 0x2E, 0xAE, 0x9D}, 0x00, {0x2E03}},
      {"Ctrl+q", {0x1D, 0x10, 0x90, 0x9D}, 0x00, {0x1011}},
      {"Alt+x gives ASCII 0", {0x38, 0x2D, 0xAD, 0xB8}, 0x00, {0x2D00}},
      {"Caps Lock inverts Shift on letters only",
       {0x3A, 0xBA, 0x1E, 0x9E, 0x2A, 0x1E, 0x9E, 0xAA, 0x02, 0x82},
       0x00,
       {0x1E41, 0x1E61, 0x0231}},
      {"Enter Esc Backspace Tab Space",
       {0x1C, 0x01, 0x0E, 0x0F, 0x39},
       0x00,
       {0x1C0D, 0x011B, 0x0E08, 0x0F09, 0x3920}},
      {"F1 and Shift+F1", {0x3B, 0xBB, 0x2A, 0x3B, 0xBB, 0xAA}, 0x00, {0x3B00, 0x5400}},
      {"F10 with Ctrl and Alt", {0x1D, 0x44, 0x9D, 0x38, 0x44, 0xB8}, 0x00, {0x6700, 0x7100}},
      {"keypad Up, and 8 under Num Lock", {0x48, 0xC8, 0x45, 0xC5, 0x48, 0xC8}, 0x00, {0x4800, 0x4838}},
      {"grey Up through 00h", {0xE0, 0x48, 0xE0, 0xC8}, 0x00, {0x4800}},
      {"grey Up through 10h", {0xE0, 0x48, 0xE0, 0xC8}, 0x10, {0x48E0}},
      {"grey Enter through 00h", {0xE0, 0x1C, 0xE0, 0x9C}, 0x00, {0x1C0D}},
      {"grey Enter through 10h", {0xE0, 0x1C, 0xE0, 0x9C}, 0x10, {0xE00D}},
      {"grey keys with Num Lock's fake shifts",
       {0xE0, 0x2A, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0xAA},
       0x10,
       {0x4BE0}},
      {"F12 hidden from 00h", {0x58, 0xD8, 0x1E, 0x9E}, 0x00, {0x1E61}},
      {"F12 through 10h", {0x58, 0xD8, 0x1E, 0x9E}, 0x10, {0x8600, 0x1E61}},
      {"Alt+[ hidden from 00h", {0x38, 0x1A, 0x9A, 0xB8, 0x1E}, 0x00, {0x1E61}},
      {"Alt+[ through 10h", {0x38, 0x1A, 0x9A, 0xB8, 0x1E}, 0x10, {0x1A00, 0x1E61}},
      {"Pause types nothing", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x1E}, 0x00, {0x1E61}},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardBench fresh;  // a machine of its own for each case
    fresh.start_reader(c.function);
    for (std::uint8_t code : c.codes) fresh.m.keyboard().enqueue(code);
    fresh.wait_for_records(static_cast<std::uint16_t>(c.words.size()));
    EXPECT_EQ(fresh.words_read(), c.words);
  }
}

struct FlagsCase {
  const char* name;
  std::vector<std::uint8_t> codes;
  std::uint8_t shift_flags;    // 0040:0017
  std::uint8_t shift_flags_2;  // 0040:0018
  std::uint8_t flags_3;        // 0040:0096, less the enhanced-keyboard bit
};

TEST(ShiftState, FollowsTheKeysHeld) {
  const FlagsCase cases[] = {
      {"left Shift", {0x2A}, 0x02, 0x00, 0x00},
      {"right Shift", {0x36}, 0x01, 0x00, 0x00},
      {"both Shifts, left released", {0x2A, 0x36, 0xAA}, 0x01, 0x00, 0x00},
      {"left Ctrl", {0x1D}, 0x04, 0x01, 0x00},
      {"right Ctrl", {0xE0, 0x1D}, 0x04, 0x00, 0x04},
      {"both Ctrls, left released", {0x1D, 0xE0, 0x1D, 0x9D}, 0x04, 0x00, 0x04},
      {"left Alt", {0x38}, 0x08, 0x02, 0x00},
      {"right Alt", {0xE0, 0x38}, 0x08, 0x00, 0x08},
      {"right Alt released", {0xE0, 0x38, 0xE0, 0xB8}, 0x00, 0x00, 0x00},
      {"Caps Lock held", {0x3A}, 0x40, 0x40, 0x00},
      {"Caps Lock pressed", {0x3A, 0xBA}, 0x40, 0x00, 0x00},
      {"Caps Lock repeating toggles once", {0x3A, 0x3A, 0x3A, 0xBA}, 0x40, 0x00, 0x00},
      {"Caps Lock pressed twice", {0x3A, 0xBA, 0x3A, 0xBA}, 0x00, 0x00, 0x00},
      {"Num Lock", {0x45, 0xC5}, 0x20, 0x00, 0x00},
      {"Scroll Lock", {0x46, 0xC6}, 0x10, 0x00, 0x00},
      {"Ins", {0x52, 0xD2}, 0x80, 0x00, 0x00},
      {"grey Ins held", {0xE0, 0x52}, 0x80, 0x80, 0x00},
      {"keypad 0 under Num Lock is no Ins", {0x45, 0xC5, 0x52, 0xD2}, 0x20, 0x00, 0x00},
      {"fake shifts around a grey key", {0xE0, 0x2A, 0xE0, 0x48}, 0x00, 0x00, 0x00},
      {"Pause leaves Num Lock alone", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 0x00, 0x00, 0x00},
      {"an E0 waiting", {0xE0}, 0x00, 0x00, 0x02},
  };
  for (const FlagsCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyboardBench fresh;
    fresh.run_code({0xFB});  // sti
    for (std::uint8_t code : c.codes) fresh.m.keyboard().enqueue(code);
    fresh.run_until([&] { return fresh.m.keyboard().idle(); });
    for (int i = 0; i < 10; ++i) fresh.m.run_slice();
    EXPECT_EQ(fresh.bda8(bda::shift_flags), c.shift_flags);
    EXPECT_EQ(fresh.bda8(bda::shift_flags_2), c.shift_flags_2);
    EXPECT_EQ(fresh.bda8(bda::keyboard_flags_3) & ~bda::keyboard_3::enhanced_keyboard, c.flags_3);
  }
}

// A program that hooks int 09h, chains to the BIOS first and then records 0040:0017, one byte
// an interrupt: it sees Ctrl and right Shift exactly while they are held.
TEST_F(Keyboard, HookedInt09SeesCtrlAndRightShiftWhileHeld) {
  place(code_offset, {
      0xFA,                                      // cli
      0x31, 0xC0,                                // xor ax, ax
      0x8E, 0xC0,                                // mov es, ax
      0x26, 0xA1, 0x24, 0x00,                    // mov ax, [es:0024h]   old int 09h offset
      0xA3, 0xF0, 0x02,                          // mov [02F0h], ax
      0x26, 0xA1, 0x26, 0x00,                    // mov ax, [es:0026h]   and segment
      0xA3, 0xF2, 0x02,                          // mov [02F2h], ax
      0x26, 0xC7, 0x06, 0x24, 0x00, 0x22, 0x01,  // mov word [es:0024h], handler
      0x26, 0x8C, 0x0E, 0x26, 0x00,              // mov [es:0026h], cs
      0xFB,                                      // sti
      0xEB, 0xFE,                                // jmp $
                                                 // handler (0122h):
      0x9C,                                      // pushf
      0x2E, 0xFF, 0x1E, 0xF0, 0x02,              // call far [cs:02F0h]  the BIOS takes the key
      0x50,                                      // push ax
      0x53,                                      // push bx
      0x1E,                                      // push ds
      0xB8, 0x40, 0x00,                          // mov ax, 0040h
      0x8E, 0xD8,                                // mov ds, ax
      0xA0, 0x17, 0x00,                          // mov al, [0017h]
      0x2E, 0x8B, 0x1E, 0xFE, 0x02,              // mov bx, [cs:02FEh]
      0x2E, 0x88, 0x87, 0x00, 0x03,              // mov [cs:0300h+bx], al
      0x2E, 0xFF, 0x06, 0xFE, 0x02,              // inc word [cs:02FEh]
      0x1F,                                      // pop ds
      0x5B,                                      // pop bx
      0x58,                                      // pop ax
      0xCF,                                      // iret
  });
  m.set_registers(interrupts_off(entry()));  // no key before the hook is in
  // left Ctrl, right Shift down; right Shift, Ctrl up; then right Ctrl, right Shift down and up
  type({0x1D, 0x36, 0xB6, 0x9D, 0xE0, 0x1D, 0x36, 0xE0, 0x9D, 0xB6});
  const std::vector<std::uint8_t> expected{0x04, 0x05, 0x04, 0x00, 0x00, 0x04, 0x05, 0x05, 0x01, 0x00};
  ASSERT_TRUE(run_until([&] { return guest16(count_offset) == expected.size(); }));
  std::vector<std::uint8_t> seen;
  for (std::size_t i = 0; i < expected.size(); ++i)
    seen.push_back(m.memory().read8(guest_segment, static_cast<std::uint16_t>(log_offset + i)));
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(machine::bios_keyboard_buffer_empty(m.memory()));  // modifiers type nothing
}

// A program's int 15h 4Fh hook that clears CF makes the BIOS ignore the code.
TEST_F(Keyboard, Int15InterceptCanSwallowAKey) {
  place(code_offset, {
      0xFA,                                      // cli
      0x31, 0xC0,                                // xor ax, ax
      0x8E, 0xC0,                                // mov es, ax
      0x26, 0xA1, 0x54, 0x00,                    // mov ax, [es:0054h]   old int 15h
      0xA3, 0xF4, 0x02,                          // mov [02F4h], ax
      0x26, 0xA1, 0x56, 0x00,                    // mov ax, [es:0056h]
      0xA3, 0xF6, 0x02,                          // mov [02F6h], ax
      0x26, 0xC7, 0x06, 0x54, 0x00, 0x30, 0x01,  // mov word [es:0054h], hook
      0x26, 0x8C, 0x0E, 0x56, 0x00,              // mov [es:0056h], cs
      0x1E,                                      // push ds
      0x07,                                      // pop es
      0xFB,                                      // sti
      0xBF, 0x00, 0x03,                          // mov di, 0300h
      0xB4, 0x00,                                // again: mov ah, 0
      0xCD, 0x16,                                // int 16h
      0xAB,                                      // stosw
      0xFF, 0x06, 0xFE, 0x02,                    // inc word [02FEh]
      0xEB, 0xF5,                                // jmp again
                                                 // hook (0130h):
      0x3D, 0x1E, 0x4F,                          // cmp ax, 4F1Eh        'a' going down?
      0x75, 0x04,                                // jne chain
      0xF8,                                      // clc                  then ignore it
      0xCA, 0x02, 0x00,                          // retf 2
      0x2E, 0xFF, 0x2E, 0xF4, 0x02,              // chain: jmp far [cs:02F4h]
  });
  m.set_registers(interrupts_off(entry()));  // no key before the hook is in
  type({0x1E, 0x9E, 0x30, 0xB0, 0x1E, 0x9E});  // a, b, a
  wait_for_records(1);
  EXPECT_EQ(words_read(), std::vector<std::uint16_t>{0x3062});
}

TEST_F(Keyboard, ReadWaitsWithInterruptsOnUntilAKeyComes) {
  start_reader(0x00);
  for (int i = 0; i < 200; ++i) m.run_slice();
  EXPECT_EQ(guest16(count_offset), 0);
  EXPECT_TRUE(m.idle());
  EXPECT_GT(bda16(bda::tick_count), 0) << "timer interrupts go on while int 16h waits";
  type({0x30, 0xB0});
  wait_for_records(1);
  EXPECT_EQ(words_read(), std::vector<std::uint16_t>{0x3062});
}

TEST_F(Keyboard, FullBufferDropsFurtherKeys) {
  std::initializer_list<std::uint8_t> twenty_a = {0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,
                                                  0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x30};
  type_into_idle_guest(twenty_a);
  EXPECT_FALSE(machine::bios_keyboard_buffer_empty(m.memory()));
  start_reader(0x00, 0x0400);
  wait_for_records(15);
  // A ring of 16 words holds 15 keys; the rest, the 'b' too, were lost.
  EXPECT_EQ(words_read(), std::vector<std::uint16_t>(15, 0x1E61));
  EXPECT_TRUE(machine::bios_keyboard_buffer_empty(m.memory()));
}

TEST_F(Keyboard, CheckReportsTheNextKeyInZeroFlagAndLeavesIt) {
  auto zero_flag = [](const Registers& r) { return r.zero(); };
  Registers r = keyboard_call(0x0100);
  EXPECT_TRUE(zero_flag(r));
  EXPECT_EQ(r.ax(), 0x0100);

  EXPECT_EQ(keyboard_call(0x0500, 0x1E61).al(), 0);  // 05h stores a key as if typed
  for (int twice = 0; twice < 2; ++twice) {
    r = keyboard_call(0x0100);
    EXPECT_FALSE(zero_flag(r));
    EXPECT_EQ(r.ax(), 0x1E61);
  }
  EXPECT_EQ(keyboard_call(0x0000).ax(), 0x1E61);
  EXPECT_TRUE(zero_flag(keyboard_call(0x1100)));
}

TEST_F(Keyboard, OriginalCheckSkipsKeysOnlyEnhancedCallersKnow) {
  keyboard_call(0x0500, 0x8600);  // F12
  keyboard_call(0x0500, 0x48E0);  // grey Up
  Registers r = keyboard_call(0x1100);
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax(), 0x8600);
  r = keyboard_call(0x0100);      // drops F12, shows grey Up as the keypad's
  EXPECT_FALSE(r.zero());
  EXPECT_EQ(r.ax(), 0x4800);
  EXPECT_EQ(keyboard_call(0x1000).ax(), 0x48E0);
}

TEST_F(Keyboard, StoreReportsAFullBuffer) {
  for (int i = 0; i < 15; ++i) EXPECT_EQ(keyboard_call(0x0500, 0x3062).al(), 0) << i;
  EXPECT_EQ(keyboard_call(0x0500, 0x3062).al(), 1);
}

TEST_F(Keyboard, ShiftFlagFunctionsReportTheDataArea) {
  m.memory().write8(bda::segment, bda::shift_flags, 0x45);    // right Shift, Ctrl, Caps Lock
  m.memory().write8(bda::segment, bda::shift_flags_2, 0x41);  // left Ctrl, Caps Lock held
  m.memory().write8(bda::segment, bda::keyboard_flags_3, 0x1C);  // right Ctrl and right Alt too
  EXPECT_EQ(keyboard_call(0x0200).al(), 0x45);
  const Registers r = keyboard_call(0x1200);
  EXPECT_EQ(r.al(), 0x45);
  EXPECT_EQ(r.ah(), 0x4D);  // left Ctrl, right Ctrl, right Alt, Caps Lock held
}

}  // namespace
}  // namespace bios_test
