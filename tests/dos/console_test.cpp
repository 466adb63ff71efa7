// The character functions: keys in through the BIOS buffer (DOS waits for them with the InDOS flag
// set), text out to the screen, both following redirection of handles 0 and 1.
#include <gtest/gtest.h>

#include "../support/guest_programs.h"
#include "machine/bios/keyboard_buffer.h"
#include "../support/pc_test.h"

namespace dos_test {

using namespace test_support;
namespace {

using machine::Registers;

class ConsoleDevice : public PcTest {
 protected:
  void SetUp() override { boot(); }
};

TEST_F(ConsoleDevice, LineInputEditsWithBackspace) {
  const std::string screen = type("echo abx{Backspace}c{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>echo abc\n")) << screen;
  EXPECT_TRUE(contains(screen, "\nabc\n")) << screen;
}

TEST_F(ConsoleDevice, EscapeThrowsTheLineAway) {
  const std::string screen = type("echo wrong{Esc}echo right{Enter}");
  EXPECT_TRUE(contains(screen, "\\\n")) << screen;
  EXPECT_TRUE(contains(screen, "\nright\n")) << screen;
  EXPECT_FALSE(contains(screen, "\nwrong")) << screen;
}

TEST_F(ConsoleDevice, KeysReadWithAndWithoutEcho) {
  drive_.write("KEYS.COM", key_program());
  const std::string screen = type("keys{Enter}xy");
  EXPECT_TRUE(contains(screen, "C:\\>keys\nxy")) << "x echoed by 01h, y written by 02h:\n" << screen;
  Registers status;
  status.set_ax(0x4D00);
  EXPECT_EQ(dos_call(status).ax(), 'x');
}

TEST_F(ConsoleDevice, StringOutputFollowsRedirection) {
  drive_.write("HI.COM", print_program());
  const std::string screen = type("hi{Enter}hi > out.txt{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>hi\nHi there")) << screen;
  EXPECT_EQ(drive_.read("OUT.TXT"), "Hi there");
}

TEST_F(ConsoleDevice, CallsThatDoNotWait) {
  type("");
  machine::bios::KeyboardBuffer keys(memory());
  auto call = [&](std::uint16_t ax_value, std::uint8_t dl) {
    Registers r;
    r.set_ax(ax_value);
    r.set_dl(dl);
    return dos_call(r);
  };
  EXPECT_TRUE(call(0x0600, 0xFF).zero()) << "06h: no key";
  EXPECT_EQ(call(0x0B00, 0).al(), 0x00);
  keys.push(0x1E61);  // 'a'
  EXPECT_EQ(call(0x0B00, 0).al(), 0xFF);
  const Registers got = call(0x0600, 0xFF);
  EXPECT_FALSE(got.zero());
  EXPECT_EQ(got.al(), 'a');
  keys.push(0x1F73);  // 's'
  EXPECT_TRUE(call(0x0C06, 0xFF).zero()) << "0Ch flushes before it reads";
  keys.push(0x4B00);  // Left: an extended key reads as 0, then its scan code
  EXPECT_EQ(call(0x0600, 0xFF).al(), 0x00);
  EXPECT_EQ(call(0x0600, 0xFF).al(), 0x4B);
}

TEST_F(ConsoleDevice, FastOutputThroughInt29) {
  drive_.write("FAST.COM", Bytes{0xB0, 'Z', 0xCD, 0x29, 0xB8, 0x00, 0x4C, 0xCD, 0x21});  // mov al,'Z'; int 29h; exit
  const std::string screen = type("fast{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>fast\nZ")) << screen;
}

TEST_F(ConsoleDevice, KeysFromARedirectedInput) {
  drive_.write("KEYS.COM", key_program());
  drive_.write("IN.TXT", "pq");
  const std::string screen = type("keys < in.txt{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>keys < in.txt\npq")) << screen;
}


// Hooks int 23h with `handler`, reads a line with 0Ah (or a key with `read`) and ends with its
// first character as exit code. The handler writes '!' first, so the screen shows that it ran,
// and keeps the registers.
Bytes break_hooking_program(const Bytes& handler, std::uint8_t read = 0x0A) {
  Bytes code = {0xBA, 0x23, 0x01,  // mov dx, handler (0x123)
                0xB8, 0x23, 0x25,  // mov ax, 2523h
                0xCD, 0x21};       // int 21h
  const Bytes line = {0xBA, 0x16, 0x01,   // mov dx, buffer (0x116)
                      0xB4, 0x0A,         // mov ah, 0Ah
                      0xCD, 0x21,         // int 21h
                      0xA0, 0x18, 0x01};  // mov al, [buffer+2]
  const Bytes key = {0xB4, read, 0xCD, 0x21, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};  // mov ah, read; int 21h
  const Bytes& reading = read == 0x0A ? line : key;
  code.insert(code.end(), reading.begin(), reading.end());
  const Bytes end = {0xB4, 0x4C,  // mov ah, 4Ch
                     0xCD, 0x21,  // int 21h
                     0x0A};       // buffer: room for 9 characters and the CR
  code.insert(code.end(), end.begin(), end.end());
  code.resize(0x23, 0);
  const Bytes show = {0x50, 0x52,                          // push ax; push dx
                      0xB4, 0x02, 0xB2, '!', 0xCD, 0x21,   // mov ah, 2; mov dl, '!'; int 21h
                      0x5A, 0x58};                         // pop dx; pop ax
  code.insert(code.end(), show.begin(), show.end());
  code.insert(code.end(), handler.begin(), handler.end());
  return code;
}

TEST_F(ConsoleDevice, CtrlCInLineInputRunsTheProgramsBreakHandler) {
  struct Case {
    const char* what;
    Bytes handler_end;
    std::uint16_t exit_status;  // 4Dh: AH how it ended, AL the code
  };
  const Case cases[] = {
      {"iret: the read starts again", {0xCF}, 'x'},
      {"retf, carry clear: the read starts again", {0xF8, 0xCB}, 'x'},
      {"retf, carry set: the program ends by Ctrl+C", {0xF9, 0xCB}, 0x0100},
      {"no return: it goes on where the handler went", {0xB8, 0x07, 0x4C, 0xCD, 0x21}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive_.write("BRK.COM", break_hooking_program(c.handler_end));
    const std::string screen = type("cls{Enter}brk{Enter}ab{Press Ctrl+c}xy{Enter}");
    EXPECT_TRUE(contains(screen, "C:\\>brk\nab^C\n!")) << screen;
    Registers status;
    status.set_ax(0x4D00);
    EXPECT_EQ(dos_call(status).ax(), c.exit_status);
    EXPECT_TRUE(contains(screen, "\nC:\\>")) << "back at the prompt:\n" << screen;
  }
}

// 01h and 08h take Ctrl+C typed at the keyboard as a break, as 0Ah does; 07h as a key.
TEST_F(ConsoleDevice, CtrlCToAKeyReadIsABreakExceptFor07h) {
  struct Case {
    const char* what;
    std::uint8_t read;
    Bytes handler_end;
    const char* shown;
    std::uint16_t exit_status;
  };
  const Case cases[] = {
      {"01h, iret: the read starts again", 0x01, {0xCF}, "C:\\>brk\n^C\n!x", 'x'},
      {"01h, retf with carry set: the program ends", 0x01, {0xF9, 0xCB}, "C:\\>brk\n^C\n!", 0x0100},
      {"08h, iret: the read starts again", 0x08, {0xCF}, "C:\\>brk\n^C\n!", 'x'},
      {"07h: Ctrl+C is a key", 0x07, {0xCF}, "C:\\>brk\n", 0x03},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drive_.write("BRK.COM", break_hooking_program(c.handler_end, c.read));
    const std::string screen = type("cls{Enter}brk{Enter}{Press Ctrl+c}x");
    EXPECT_TRUE(contains(screen, c.shown)) << screen;
    EXPECT_EQ(contains(screen, "!"), c.read != 0x07) << screen;
    Registers status;
    status.set_ax(0x4D00);
    EXPECT_EQ(dos_call(status).ax(), c.exit_status);
  }
  // A program that leaves int 23h alone ends there, as at the DOS prompt.
  drive_.write("KEY.COM", Bytes{0xB4, 0x01, 0xCD, 0x21, 0xB4, 0x4C, 0xCD, 0x21});  // 01h; exit with the key
  const std::string screen = type("cls{Enter}key{Enter}{Press Ctrl+c}");
  EXPECT_TRUE(contains(screen, "C:\\>key\n^C\n\nC:\\>")) << screen;
  Registers status;
  status.set_ax(0x4D00);
  EXPECT_EQ(dos_call(status).ax(), 0x0100) << "ended by Ctrl+C";
}

// A program that writes without end through 02h or 09h stops at Ctrl+C, as on DOS.
TEST_F(ConsoleDevice, CtrlCStopsAProgramThatWrites) {
  const Bytes dots = {0xB4, 0x02, 0xB2, '.', 0xCD, 0x21, 0xEB, 0xF8};                 // 02h '.', again
  const Bytes lines = {0xB4, 0x09, 0xBA, 0x08, 0x01, 0xCD, 0x21, 0xEB, 0xF7, '-', '$'};  // 09h "-$", again
  for (const Bytes& program : {dots, lines}) {
    drive_.write("LOOP.COM", program);
    const std::string screen = type("cls{Enter}loop{Enter}{Wait 20}{Press Ctrl+c}{Wait 20}echo back{Enter}");
    EXPECT_TRUE(contains(screen, "^C\n")) << screen;
    EXPECT_TRUE(contains(screen, "C:\\>echo back\nback\n")) << screen;
    Registers status;
    status.set_ax(0x4D00);
    EXPECT_EQ(dos_call(status).ax(), 0x0100) << "ended by Ctrl+C";
  }
}

}  // namespace
}  // namespace dos_test
