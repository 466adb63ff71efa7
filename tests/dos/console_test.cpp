// The character functions: keys in through the BIOS buffer (DOS waits for them with the busy byte
// set), text out to the screen, both following redirection of handles 0 and 1.
#include <gtest/gtest.h>

#include "guest_programs.h"
#include "pc_fixture.h"

namespace dos_test {
namespace {

using machine::Registers;

class Console : public PcTest {
 protected:
  void SetUp() override { boot(); }
};

TEST_F(Console, LineInputEditsWithBackspace) {
  const std::string screen = type("echo abx{Backspace}c{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>echo abc\n")) << screen;
  EXPECT_TRUE(contains(screen, "\nabc\n")) << screen;
}

TEST_F(Console, EscapeThrowsTheLineAway) {
  const std::string screen = type("echo wrong{Esc}echo right{Enter}");
  EXPECT_TRUE(contains(screen, "\\\n")) << screen;
  EXPECT_TRUE(contains(screen, "\nright\n")) << screen;
  EXPECT_FALSE(contains(screen, "\nwrong")) << screen;
}

TEST_F(Console, KeysReadWithAndWithoutEcho) {
  drive_.write("KEYS.COM", key_program());
  const std::string screen = type("keys{Enter}xy");
  EXPECT_TRUE(contains(screen, "C:\\>keys\nxy")) << "x echoed by 01h, y written by 02h:\n" << screen;
  Registers status;
  status.set_ax(0x4D00);
  EXPECT_EQ(dos_call(status).ax(), 'x');
}

TEST_F(Console, StringOutputFollowsRedirection) {
  drive_.write("HI.COM", print_program());
  const std::string screen = type("hi{Enter}hi > out.txt{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>hi\nHi there")) << screen;
  EXPECT_EQ(drive_.read("OUT.TXT"), "Hi there");
}

TEST_F(Console, FastOutputThroughInt29) {
  drive_.write("FAST.COM", Bytes{0xB0, 'Z', 0xCD, 0x29, 0xB8, 0x00, 0x4C, 0xCD, 0x21});  // mov al,'Z'; int 29h; exit
  const std::string screen = type("fast{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>fast\nZ")) << screen;
}

TEST_F(Console, KeysFromARedirectedInput) {
  drive_.write("KEYS.COM", key_program());
  drive_.write("IN.TXT", "pq");
  const std::string screen = type("keys < in.txt{Enter}");
  EXPECT_TRUE(contains(screen, "C:\\>keys < in.txt\npq")) << screen;
}

}  // namespace
}  // namespace dos_test
