// A headless run through the BIOS: keys go through int 09h into the BIOS buffer and out through
// int 16h, one at a time as the program reads them, and the screen is what int 10h wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/headless.h"
#include "machine/bios/bios.h"
#include "machine/machine.h"

namespace {

constexpr std::uint16_t guest_segment = 0x1000;
constexpr std::chrono::milliseconds safety_limit{30'000};  // a broken run fails, never hangs

// start: mov ah,00h; int 16h; mov ah,0Eh; int 10h; jmp start -- an echo of every key read
const std::vector<std::uint8_t> echo_guest = {0xB4, 0x00, 0xCD, 0x16, 0xB4, 0x0E,
                                              0xCD, 0x10, 0xEB, 0xF6};

void boot_echo(machine::Machine& m) {
  machine::install_bios(m);
  m.memory().write_block({guest_segment, 0x100}, echo_guest);
  m.code_changed(platform::FarAddress{guest_segment, 0x100}.linear(), 16);
  machine::Registers r;
  r.cs = r.ds = r.es = r.ss = guest_segment;
  r.eip = 0x100;
  r.esp = 0xFFFE;
  r.eflags = 0x0202;
  m.set_registers(r);
}

}  // namespace

TEST(HeadlessBios, TypedTextComesBackOnTheScreen) {
  machine::Machine m;
  boot_echo(m);
  const frontend::HeadlessResult result =
      frontend::HeadlessRun(m).run("Hello, World! {{1+1=2}}{Enter}\n{Wait 100}~second_line", safety_limit);
  ASSERT_EQ(result.outcome, frontend::HeadlessOutcome::finished);
  // Teletype: Enter is a carriage return, so the second line overwrites the first from column 0.
  EXPECT_EQ(result.screen, "~second_line! {1+1=2}\n" + std::string(24, '\n'));
  EXPECT_EQ(frontend::text_cursor(m.memory()), (frontend::TextCursor{12, 0, true}));
}
