// The key feeder paces a script by what the machine has taken: the controller, int 09h up to its
// EOI, the BIOS keyboard buffer, and machine time for {Wait N}.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/key_feeder.h"
#include "machine/keyboard_controller.h"
#include "machine/pic.h"
#include "platform/memory.h"

using frontend::KeyFeeder;
using frontend::parse_key_script;

namespace {

constexpr std::uint16_t bda = 0x40;
constexpr std::uint64_t ms = 1'000'000;

bool is_modifier(std::uint8_t make) { return make == 0x1D || make == 0x2A || make == 0x36 || make == 0x38; }

// The parts of the machine the feeder looks at, with just enough of a BIOS to move keys along.
struct Rig {
  machine::KeyboardController keyboard;
  machine::Pic pic;
  platform::Memory memory;
  std::vector<std::uint8_t> seen;  // every code int 09h took, in order

  Rig() {
    memory.write16(bda, 0x1A, 0x1E);
    memory.write16(bda, 0x1C, 0x1E);
  }

  std::uint16_t waiting_keys() const {
    return static_cast<std::uint16_t>((memory.read16(bda, 0x1C) - memory.read16(bda, 0x1A)) / 2);
  }

  // One keyboard interrupt up to (not including) its EOI: a key's make code goes into the buffer.
  bool interrupt_without_eoi() {
    if (!keyboard.latch_next()) return false;
    pic.raise(machine::irq_keyboard);
    pic.acknowledge(machine::irq_keyboard);
    const std::uint8_t code = keyboard.read_data();
    seen.push_back(code);
    const bool make = (code & 0x80) == 0;
    if (make && !is_modifier(code) && (seen.size() < 2 || seen[seen.size() - 2] != 0xE0)) {
      memory.write16(bda, 0x1C, static_cast<std::uint16_t>(memory.read16(bda, 0x1C) + 2));
    }
    return true;
  }

  void bios_takes_all() {
    while (interrupt_without_eoi()) pic.end_of_interrupt();
  }

  void program_reads_key() {
    memory.write16(bda, 0x1A, static_cast<std::uint16_t>(memory.read16(bda, 0x1A) + 2));
  }

  void step(KeyFeeder& feeder, std::uint64_t now_ns = 0) { feeder.step(keyboard, pic, memory, now_ns); }
};

KeyFeeder feeder_for(const char* script) {
  frontend::KeyScript parsed = parse_key_script(script);
  EXPECT_TRUE(parsed.ok());
  return KeyFeeder(std::move(parsed.events));
}

}  // namespace

TEST(KeyFeeder, NextKeyWaitsUntilThePreviousWasReadFromTheBuffer) {
  Rig rig;
  KeyFeeder feeder = feeder_for("aB");
  rig.step(feeder);
  EXPECT_EQ(rig.keyboard.queued(), 2u);  // all codes of 'a' at once
  rig.step(feeder);
  EXPECT_EQ(rig.keyboard.queued(), 2u);  // nothing more while the controller still holds them

  rig.bios_takes_all();
  EXPECT_EQ(rig.waiting_keys(), 1);
  rig.step(feeder);
  EXPECT_TRUE(rig.keyboard.idle());  // 'a' waits in the buffer: the program has not read it

  rig.program_reads_key();
  rig.step(feeder);
  EXPECT_EQ(rig.keyboard.queued(), 4u);  // Shift, B, B up, Shift up
  EXPECT_FALSE(feeder.used_up(rig.keyboard));
  rig.bios_takes_all();
  EXPECT_TRUE(feeder.used_up(rig.keyboard));
  EXPECT_EQ(rig.seen, (std::vector<std::uint8_t>{0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA}));
}

TEST(KeyFeeder, AKeyInServiceHoldsTheNextUntilItsEoi) {
  Rig rig;
  KeyFeeder feeder = feeder_for("{Press LShift}{Esc}");
  rig.step(feeder);
  ASSERT_TRUE(rig.interrupt_without_eoi());
  rig.pic.end_of_interrupt();
  ASSERT_TRUE(rig.interrupt_without_eoi());  // the break code, still in service
  rig.step(feeder);
  EXPECT_TRUE(rig.keyboard.idle());
  rig.pic.end_of_interrupt();
  rig.step(feeder);  // Shift put nothing in the buffer: Esc may go once it is empty
  EXPECT_EQ(rig.keyboard.queued(), 2u);
}

TEST(KeyFeeder, HotkeyGoesOutWholeAndTheNextKeyOnceTheBufferIsEmpty) {
  Rig rig;
  KeyFeeder feeder = feeder_for("{Hotkey}x");
  rig.step(feeder);
  EXPECT_EQ(rig.keyboard.queued(), 4u);
  rig.bios_takes_all();
  rig.step(feeder);
  rig.bios_takes_all();
  EXPECT_EQ(rig.seen, (std::vector<std::uint8_t>{0x1D, 0x36, 0xB6, 0x9D, 0x2D, 0xAD}));
  EXPECT_TRUE(feeder.used_up(rig.keyboard));
}

TEST(KeyFeeder, WaitHoldsDeliveryForMachineTime) {
  Rig rig;
  KeyFeeder feeder = feeder_for("{Wait 10}a{Wait 5}{Wait 5}b");
  rig.step(feeder, 2 * ms);  // the first wait starts here
  rig.step(feeder, 11 * ms);
  EXPECT_TRUE(rig.keyboard.idle());
  rig.step(feeder, 12 * ms);
  EXPECT_EQ(rig.keyboard.queued(), 2u);
  rig.bios_takes_all();
  rig.program_reads_key();

  rig.step(feeder, 20 * ms);  // two waits of 5 are one of 10 from here
  rig.step(feeder, 29 * ms);
  EXPECT_TRUE(rig.keyboard.idle());
  rig.step(feeder, 30 * ms);
  EXPECT_EQ(rig.keyboard.queued(), 2u);
  EXPECT_FALSE(feeder.used_up(rig.keyboard));
  rig.bios_takes_all();
  EXPECT_TRUE(feeder.used_up(rig.keyboard));
}
