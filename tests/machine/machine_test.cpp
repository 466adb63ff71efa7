// The machine core: interrupts through the vector table, service traps, exceptions, hardware
// interrupts through the PIC, HLT, guest calls from host tasks, and bad guests.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "guest_code.h"
#include "machine/clock.h"
#include "machine/keyboard_controller.h"
#include "machine/machine.h"

using platform::FarAddress;
using machine::Machine;
using machine::MachineState;
using machine::Registers;
using machine::TrapId;
using machine::TrapResult;
using namespace machine_test;

namespace {
constexpr std::uint16_t seg = 0x1000;
constexpr TrapId test_service_a = static_cast<TrapId>(0x70);
constexpr TrapId test_service_b = static_cast<TrapId>(0x71);
constexpr TrapId test_service_c = static_cast<TrapId>(0x72);

std::uint16_t word_at(Machine& m, std::uint16_t offset) { return m.memory().read16(seg, offset); }
}  // namespace

TEST(Machine, SoftwareInterruptGoesThroughTheVectorTable) {
  Machine m;
  // handler at 1000:0200: mov word [0x300], 0x1234; iret
  place(m, seg, 0x200, {0xC7, 0x06, 0x00, 0x03, 0x34, 0x12, 0xCF});
  m.set_vector(0x60, {seg, 0x200});
  // int 60h; mov word [0x302], 0x5678; jmp $
  place(m, seg, 0x100, {0xCD, 0x60, 0xC7, 0x06, 0x02, 0x03, 0x78, 0x56, 0xEB, 0xFE});
  start_at(m, seg, 0x100);
  ASSERT_TRUE(run_until(m, [&] { return word_at(m, 0x302) == 0x5678; }));
  EXPECT_EQ(word_at(m, 0x300), 0x1234);
}

TEST(Machine, ServiceTrapWorksOnTheGuestRegisters) {
  Machine m;
  m.set_trap_handler(test_service_a, [](Registers& r) {
    r.set_ax(static_cast<std::uint16_t>(r.ax() + 1));
    return TrapResult::done;
  });
  const FarAddress stub = m.trap_stub(test_service_a);
  m.set_vector(0x61, stub);
  // mov ax, 41h; int 61h; mov [0x300], ax; jmp $
  place(m, seg, 0x100, {0xB8, 0x41, 0x00, 0xCD, 0x61, 0xA3, 0x00, 0x03, 0xEB, 0xFE});
  start_at(m, seg, 0x100);
  ASSERT_TRUE(run_until(m, [&] { return word_at(m, 0x300) == 0x42; }));
}

TEST(Machine, ExceptionsEnterTheirVectors) {
  struct Case {
    const char* name;
    std::uint8_t vector;
    std::initializer_list<std::uint8_t> code;
  };
  const Case cases[] = {
      {"divide error", 0x00, {0x31, 0xDB, 0xF7, 0xF3, 0xEB, 0xFE}},  // xor bx,bx; div bx
      {"invalid opcode", 0x06, {0x0F, 0xFF, 0xEB, 0xFE}},             // ud0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    // handler: mov word [0x300], 0xBEEF; jmp $
    place(m, seg, 0x200, {0xC7, 0x06, 0x00, 0x03, 0xEF, 0xBE, 0xEB, 0xFE});
    m.set_vector(c.vector, {seg, 0x200});
    m.memory().write_block({seg, 0x100}, std::vector<std::uint8_t>(c.code));
    m.code_changed(FarAddress{seg, 0x100}.linear(), 16);
    start_at(m, seg, 0x100);
    ASSERT_TRUE(run_until(m, [&] { return word_at(m, 0x300) == 0xBEEF; }));
    // The return address is the faulting instruction, as the processor pushes it.
    const Registers r = m.registers();
    EXPECT_EQ(m.memory().read16(r.ss, r.sp()), c.vector == 0 ? 0x102 : 0x100);
  }
}

// A guest int 08h handler that counts and, unless told not to, acknowledges the PIC.
void install_tick_counter(Machine& m, bool send_eoi) {
  if (send_eoi) {
    // inc word [0x300]; push ax; mov al,20h; out 20h,al; pop ax; iret
    place(m, seg, 0x200, {0xFF, 0x06, 0x00, 0x03, 0x50, 0xB0, 0x20, 0xE6, 0x20, 0x58, 0xCF});
  } else {
    place(m, seg, 0x200, {0xFF, 0x06, 0x00, 0x03, 0xCF});  // inc word [0x300]; iret
  }
  m.set_vector(0x08, {seg, 0x200});
}

TEST(Machine, TimerInterruptsComeThroughThePicAndWaitForTheirEoi) {
  for (bool eoi : {true, false}) {
    Machine m;
    install_tick_counter(m, eoi);
    place(m, seg, 0x100, {0xFB, 0xEB, 0xFE});  // sti; jmp $
    start_at(m, seg, 0x100);
    const std::uint64_t five_ticks = 5 * machine::Clock::timer_period_ns + machine::Clock::timer_period_ns / 2;
    run_until(m, [&] { return m.clock().now_ns() > five_ticks; }, 100000);
    EXPECT_EQ(word_at(m, 0x300), eoi ? 5 : 1) << (eoi ? "with EOI" : "without EOI");
  }
}

// What resident programs read to tell whether they interrupted a hardware interrupt's handler.
TEST(Machine, OcwThreeSelectsTheInServiceRegisterForReadsOfPort20) {
  Machine m;
  place(m, seg, 0x200, {
      0xB0, 0x0B, 0xE6, 0x20,  // mov al, 0Bh; out 20h, al: read the ISR
      0xE4, 0x20, 0xA2, 0x04, 0x03,  // in al, 20h; mov [0304h], al
      0xB0, 0x20, 0xE6, 0x20,  // EOI
      0xE4, 0x20, 0xA2, 0x05, 0x03,  // in al, 20h; mov [0305h], al
      0xB0, 0x0A, 0xE6, 0x20,  // back to the IRR
      0xE4, 0x20, 0xA2, 0x06, 0x03,  // in al, 20h; mov [0306h], al
      0xC6, 0x06, 0x07, 0x03, 0x01,  // mov byte [0307h], 1
      0xCF,                    // iret
  });
  m.memory().write8(seg, 0x306, 0xEE);
  m.set_vector(8, {seg, 0x200});
  place(m, seg, 0x100, {0xFB, 0xEB, 0xFE});  // sti; jmp $
  start_at(m, seg, 0x100);
  ASSERT_TRUE(run_until(m, [&] { return m.memory().read8(seg, 0x307) == 1; }, 100000));
  EXPECT_EQ(m.memory().read8(seg, 0x304), 0x01) << "the timer in service";
  EXPECT_EQ(m.memory().read8(seg, 0x305), 0x00) << "nothing in service after the EOI";
  EXPECT_EQ(m.memory().read8(seg, 0x306), 0x00) << "nothing requested";
}

TEST(Machine, NoHardwareInterruptWhileInterruptsAreOff) {
  Machine m;
  install_tick_counter(m, true);
  place(m, seg, 0x100, {0xFA, 0xEB, 0xFE});  // cli; jmp $
  start_at(m, seg, 0x100);
  run_until(m, [&] { return m.clock().now_ns() > 3 * machine::Clock::timer_period_ns; }, 100000);
  EXPECT_EQ(word_at(m, 0x300), 0);
}

TEST(Machine, HltWaitsForTheNextInterrupt) {
  Machine m;
  install_tick_counter(m, true);
  // sti; hlt; mov word [0x302], 1; jmp $
  place(m, seg, 0x100, {0xFB, 0xF4, 0xC7, 0x06, 0x02, 0x03, 0x01, 0x00, 0xEB, 0xFE});
  start_at(m, seg, 0x100);
  ASSERT_TRUE(run_until(m, [&] { return word_at(m, 0x302) == 1; }, 100000));
  EXPECT_EQ(word_at(m, 0x300), 1);
  EXPECT_GE(m.clock().now_ns(), machine::Clock::timer_period_ns);
}

TEST(Machine, KeyboardInterruptReadsPort60) {
  Machine m;
  // int 09h: in al,60h; mov [0x300],al; inc byte [0x301]; mov al,20h; out 20h,al; iret
  place(m, seg, 0x200, {0xE4, 0x60, 0xA2, 0x00, 0x03, 0xFE, 0x06, 0x01, 0x03, 0xB0, 0x20, 0xE6,
                        0x20, 0xCF});
  m.set_vector(0x09, {seg, 0x200});
  place(m, seg, 0x100, {0xFB, 0xEB, 0xFE});
  start_at(m, seg, 0x100);
  m.keyboard().enqueue(0x1E);
  m.keyboard().enqueue(0x9E);
  ASSERT_TRUE(run_until(m, [&] { return m.memory().read8(seg, 0x301) == 2; }));
  EXPECT_EQ(m.memory().read8(seg, 0x300), 0x9E);
}

TEST(Machine, GuestCallsNestThreeDeep) {
  Machine m;
  std::vector<std::string> trace;
  // Guest routines reached by the host: int 62h traps into B, int 63h traps into C, int 64h is
  // plain guest code that adds 1 to AX.
  m.set_vector(0x62, m.trap_stub(test_service_b));
  m.set_vector(0x63, m.trap_stub(test_service_c));
  place(m, seg, 0x200, {0x40, 0xCF});  // inc ax; iret
  m.set_vector(0x64, {seg, 0x200});
  m.set_task_trap_handler(test_service_b, [&](Registers& trap) {
    trace.push_back("B in");
    Registers in;
    in.set_ax(trap.ax());
    const Registers out = m.guest_interrupt(0x63, in);
    trap.set_ax(static_cast<std::uint16_t>(out.ax() * 10));
    trace.push_back("B out");
  });
  m.set_task_trap_handler(test_service_c, [&](Registers& trap) {
    trace.push_back("C in");
    Registers in;
    in.set_ax(trap.ax());
    const Registers out = m.guest_interrupt(0x64, in);
    trap.set_ax(static_cast<std::uint16_t>(out.ax() + 100));
    trace.push_back("C out");
  });
  Registers base;
  base.cs = m.idle_loop().segment;
  base.eip = m.idle_loop().offset;
  base.ss = seg;
  base.esp = 0xFFF0;
  base.eflags = 0x0202;
  std::uint16_t result = 0;
  bool done = false;
  m.start_task(
      [&] {
        trace.push_back("A in");
        Registers in;
        in.set_ax(1);
        result = m.guest_interrupt(0x62, in).ax();
        trace.push_back("A out");
        done = true;
      },
      base, 0);
  ASSERT_TRUE(run_until(m, [&] { return done; }));
  EXPECT_EQ(result, (1 + 1 + 100) * 10);
  EXPECT_EQ(trace, (std::vector<std::string>{"A in", "B in", "C in", "C out", "B out", "A out"}));
  // The stack is back where the task started.
  EXPECT_EQ(m.registers().sp(), 0xFFF0);
}

TEST(Machine, CancelledTaskUnwindsItsStack) {
  Machine m;
  bool unwound = false;
  Registers base;
  base.cs = m.idle_loop().segment;
  base.eip = m.idle_loop().offset;
  base.ss = seg;
  base.esp = 0xFFF0;
  place(m, seg, 0x200, {0xEB, 0xFE});  // a guest routine that never returns
  m.set_vector(0x65, {seg, 0x200});
  m.start_task(
      [&] {
        struct Guard {
          bool& flag;
          ~Guard() { flag = true; }
        } guard{unwound};
        m.guest_interrupt(0x65, Registers{});
      },
      base, 0x0777);
  m.run_slice();
  EXPECT_FALSE(unwound);
  m.cancel_tasks_of(0x0777);
  EXPECT_TRUE(unwound);
}

TEST(Machine, BadGuestsLeaveTheHostInControl) {
  struct Case {
    const char* name;
    std::initializer_list<std::uint8_t> code;
  };
  const Case cases[] = {
      {"endless loop with interrupts off", {0xFA, 0xEB, 0xFE}},
      {"vector table overwritten", {0xFA, 0x31, 0xFF, 0x8E, 0xC7, 0xB9, 0x00, 0x02, 0xB8, 0xFF, 0xFF,
                                    0xF3, 0xAB, 0xFB, 0xCD, 0x21, 0xEB, 0xF0}},
      {"jump past the top of memory", {0x66, 0xEA, 0x00, 0x00, 0x10, 0x00, 0x00, 0xF0}},
      {"run off the end of the segment", {0xEA, 0xF0, 0xFF, 0x00, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m;
    m.memory().write_block({seg, 0x100}, std::vector<std::uint8_t>(c.code));
    m.code_changed(FarAddress{seg, 0x100}.linear(), 32);
    start_at(m, seg, 0x100);
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      m.request_stop();
    });
    const MachineState end = m.run();
    stopper.join();
    EXPECT_NE(end, MachineState::running);
  }
}

// Slices end anywhere: CS:IP must come back exactly, whatever the segment, in headless and in
// interactive runs, including while interrupt handlers in other segments run.
TEST(Machine, SlicesKeepCsIpInAnySegment) {
  for (bool deterministic : {true, false}) {
    SCOPED_TRACE(deterministic ? "deterministic" : "interactive");
    machine::MachineOptions options;
    options.deterministic = deterministic;
    options.slice_instructions = 997;  // ends fall all over the loop
    Machine m(options);
    constexpr std::uint16_t code = 0x03E1;
    constexpr std::uint16_t handler = 0x0218;
    m.set_trap_handler(test_service_a, [](Registers&) { return TrapResult::done; });
    const FarAddress stub = m.trap_stub(test_service_a);
    // handler: push ax; push bx; pop bx; pop ax; pushf; call far stub; inc word [cs:0x300]; iret
    place(m, handler, 0x1B9, {0x50, 0x53, 0x5B, 0x58, 0x9C, 0x9A,
                              static_cast<std::uint8_t>(stub.offset), static_cast<std::uint8_t>(stub.offset >> 8),
                              static_cast<std::uint8_t>(stub.segment), static_cast<std::uint8_t>(stub.segment >> 8),
                              0x2E, 0xFF, 0x06, 0x00, 0x03, 0xCF});
    m.set_vector(0x60, {handler, 0x1B9});
    // loop: push cx; mov ax,3000h; int 60h; pop cx; inc word [0x302]; jmp loop
    place(m, code, 0x100, {0x51, 0xB8, 0x00, 0x30, 0xCD, 0x60, 0x59, 0xFF, 0x06, 0x02, 0x03, 0xEB, 0xF3});
    Registers r;
    r.cs = r.ds = r.es = r.ss = code;
    r.eip = 0x100;
    r.esp = 0xFFFE;
    r.eflags = 0x0002;
    m.set_registers(r);
    for (int i = 0; i < 300; ++i) {
      ASSERT_EQ(m.run_slice(), MachineState::running);
      const Registers now = m.registers();
      const bool in_loop = now.cs == code && now.ip() >= 0x100 && now.ip() < 0x10D;
      const bool in_handler = now.cs == handler && now.ip() >= 0x1B9 && now.ip() < 0x1C9;
      const bool in_stub = now.cs == stub.segment;
      ASSERT_TRUE(in_loop || in_handler || in_stub)
          << "slice " << i << " left CS:IP at " << std::hex << now.cs << ":" << now.ip();
    }
    // Every call reached the handler once and came back (the last may still be on its way).
    const int calls = m.memory().read16(handler, 0x300);
    const int returns = m.memory().read16(code, 0x302);
    EXPECT_GT(returns, 100);
    EXPECT_TRUE(calls == returns || calls == returns + 1) << calls << " calls, " << returns << " returns";
  }
}
