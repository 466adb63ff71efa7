// KBDTEST.COM, the keyboard test program, loaded raw at a segment as a .COM is (no DOS yet): it
// echoes typed keys with their codes, and its own int 09h hook shows the shift flags while the
// keys are held.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "bios_machine.h"
#include "machine/guest_images.h"
#include "machine/keyboard_controller.h"

namespace bios_test {
namespace {

constexpr std::uint16_t program_segment = 0x1000;
constexpr int status_row = 2;
constexpr int last_row = 24;

class KbdTest : public ::testing::Test, public BiosMachine {
 protected:
  void SetUp() override {
    bios_keyboard = m.vector(0x09);
    const auto image = machine::find_guest_image("KBDTEST");
    ASSERT_TRUE(image.has_value()) << "KBDTEST.COM was not built";
    m.memory().write_block({program_segment, 0x100}, *image);
    m.code_changed(FarAddress{program_segment, 0x100}.linear(), static_cast<std::uint32_t>(image->size()));
    Registers r;
    r.cs = r.ds = r.es = r.ss = program_segment;
    r.eip = 0x100;
    r.esp = 0xFFFE;
    m.set_registers(r);
    ASSERT_TRUE(shows(0, "KBDTEST: keys are echoed with their codes; Esc ends."));
  }

  // Runs until `row` reads `text`; true if it came to.
  bool shows(int row, const std::string& text) {
    return run_until([&] { return row_text(row) == text; });
  }
  bool status_shows_flags(const std::string& hex) {
    return run_until([&] { return row_text(status_row).starts_with("0040:0017 shift flags " + hex + " "); });
  }
  void type(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t code : codes) m.keyboard().enqueue(code);
  }

  FarAddress bios_keyboard;  // int 09h before the program hooked it
};

TEST_F(KbdTest, EchoesKeysWithTheirCodes) {
  type({0x2A, 0x1E, 0x9E, 0xAA});  // Shift+a
  EXPECT_TRUE(shows(last_row, "ascii 41  scan 1E  char 'A'"));
  type({0x3B, 0xBB});              // F1
  EXPECT_TRUE(shows(last_row, "ascii 00  scan 3B  char ' '"));
  EXPECT_EQ(row_text(last_row - 1), "ascii 41  scan 1E  char 'A'");
}

TEST_F(KbdTest, ItsInt09HookSeesCtrlAndRightShiftWhileHeld) {
  type({0x1D});
  EXPECT_TRUE(status_shows_flags("04"));
  type({0x36});
  EXPECT_TRUE(status_shows_flags("05"));
  type({0xB6, 0x9D});
  EXPECT_TRUE(status_shows_flags("00"));
}

TEST_F(KbdTest, ShowsTheTickCountAndGivesBackInt09OnEsc) {
  ASSERT_TRUE(run_until([&] { return bda16(machine::bda::tick_count) >= 3; }, 100000));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", bda16(machine::bda::tick_count));
  EXPECT_TRUE(run_until([&] { return row_text(status_row).ends_with(hex); }, 10));
  ASSERT_EQ(m.vector(0x09).segment, program_segment);
  type({0x01, 0x81});  // Esc
  EXPECT_TRUE(run_until([&] { return m.vector(0x09) == bios_keyboard; }));
}

}  // namespace
}  // namespace bios_test
