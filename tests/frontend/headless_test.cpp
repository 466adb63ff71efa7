// The headless run on a machine with a tiny guest of its own (no BIOS): a keyboard handler that
// writes every scan code it reads from port 60h to the text page, and an idle loop of HLT.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "frontend/headless.h"
#include "machine/clock.h"
#include "machine/machine.h"

using frontend::HeadlessOutcome;
using frontend::HeadlessRun;
using frontend::text_cell;
using std::chrono::milliseconds;

namespace {

// Only so that a broken run fails instead of hanging; these runs take milliseconds.
constexpr milliseconds safety_limit{30'000};

constexpr std::uint16_t guest_segment = 0x1000;

// mask IRQ0 (nothing here would send the timer's EOI), int 09h -> 1000:0200, ES:DI = B800:0000,
// then sti; hlt; jmp back to the hlt.
const std::vector<std::uint8_t> idle_guest = {
    0xFA, 0xB0, 0x01, 0xE6, 0x21, 0x31, 0xC0, 0x8E, 0xC0,
    0x26, 0xC7, 0x06, 0x24, 0x00, 0x00, 0x02,
    0x26, 0xC7, 0x06, 0x26, 0x00, 0x00, 0x10,
    0xB8, 0x00, 0xB8, 0x8E, 0xC0, 0x31, 0xFF, 0xFB, 0xF4, 0xEB, 0xFD,
};
// push ax; in al,60h; stosb; mov al,07h; stosb; mov al,20h; out 20h,al; pop ax; iret
const std::vector<std::uint8_t> keyboard_handler = {
    0x50, 0xE4, 0x60, 0xAA, 0xB0, 0x07, 0xAA, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF,
};
// cli; jmp $: a guest that never waits for anything
const std::vector<std::uint8_t> runaway_guest = {0xFA, 0xEB, 0xFE};

void start(machine::Machine& m, const std::vector<std::uint8_t>& code) {
  m.memory().write_block({guest_segment, 0x100}, code);
  m.memory().write_block({guest_segment, 0x200}, keyboard_handler);
  m.code_changed(platform::FarAddress{guest_segment, 0}.linear(), 0x300);
  machine::Registers r;
  r.cs = r.ds = r.es = r.ss = guest_segment;
  r.eip = 0x100;
  r.esp = 0xFFFE;
  r.eflags = 0x0202;
  m.set_registers(r);
}

std::vector<std::uint8_t> codes_on_screen(const platform::Memory& memory, int count) {
  std::vector<std::uint8_t> codes;
  for (int i = 0; i < count; ++i) codes.push_back(text_cell(memory, i, 0).character);
  return codes;
}

}  // namespace

TEST(HeadlessRun, TypesTheScriptAndSettles) {
  machine::Machine m;
  start(m, idle_guest);
  const frontend::HeadlessResult result = HeadlessRun(m).run("a{Press Ctrl+Up}", safety_limit);
  EXPECT_EQ(result.outcome, HeadlessOutcome::finished);
  EXPECT_EQ(codes_on_screen(m.memory(), 9),
            (std::vector<std::uint8_t>{0x1E, 0x9E, 0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D, 0x00}));
  EXPECT_EQ(result.screen, frontend::screen_dump(m.memory()));
  EXPECT_GE(m.clock().now_ns(), HeadlessRun::settle_ns);

  // The same machine goes on with a second script.
  EXPECT_EQ(HeadlessRun(m).run("{Esc}", safety_limit).outcome, HeadlessOutcome::finished);
  EXPECT_EQ(text_cell(m.memory(), 8, 0).character, 0x01);
}

TEST(HeadlessRun, SameScriptSameScreenSameMachineTime) {
  std::vector<std::string> screens;
  std::vector<std::uint64_t> times;
  for (int run = 0; run < 2; ++run) {
    machine::Machine m;
    start(m, idle_guest);
    screens.push_back(HeadlessRun(m).run("Hello, {Wait 300}world!{Enter}", safety_limit).screen);
    times.push_back(m.clock().now_ns());
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(times[0], times[1]);
}

TEST(HeadlessRun, BadScriptRunsNothing) {
  machine::Machine m;
  start(m, idle_guest);
  const frontend::HeadlessResult result = HeadlessRun(m).run("ab{Nope}");
  EXPECT_EQ(result.outcome, HeadlessOutcome::bad_script);
  EXPECT_NE(result.message.find("character 4"), std::string::npos) << result.message;
  EXPECT_EQ(m.clock().now_ns(), 0u);
}

TEST(HeadlessRun, WallLimitEndsAGuestThatNeverWaits) {
  machine::Machine m;
  start(m, runaway_guest);
  const frontend::HeadlessResult result = HeadlessRun(m).run("x", milliseconds{100});
  EXPECT_EQ(result.outcome, HeadlessOutcome::timed_out);
  EXPECT_EQ(result.screen, frontend::screen_dump(m.memory()));
}

TEST(RunHeadless, ExitStatusesAndTheScreenOnStandardOutput) {
  struct Case {
    const char* name;
    const std::vector<std::uint8_t>* guest;
    frontend::HeadlessOptions options;
    int status;
    bool screen_written;
    const char* message_part;
  };
  const Case cases[] = {
      {"finished", &idle_guest, {"a", "-", 30.0, {}}, frontend::exit_ok, true, ""},
      {"timed out", &runaway_guest, {"a", "-", 0.1, {}}, frontend::exit_timed_out, true, "timed out"},
      {"bad script", &idle_guest, {"{", "-", std::nullopt, {}}, frontend::exit_usage, false, "character 1"},
      {"bad timeout", &idle_guest, {"a", "-", -1.0, {}}, frontend::exit_usage, false, "--timeout"},
      {"no screen asked", &idle_guest, {"a", "", 30.0, {}}, frontend::exit_ok, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine::Machine m;
    start(m, *c.guest);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(frontend::run_headless(m, c.options, out, err), c.status);
    EXPECT_EQ(out.str(), c.screen_written ? frontend::screen_dump(m.memory()) : "");
    EXPECT_NE(err.str().find(c.message_part), std::string::npos) << err.str();
  }
}
