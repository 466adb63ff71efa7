// The memory tools in the machine: MEMSNAT loaded at the prompt, DEMO running, the hotkey, and
// each tool started from the pop-up over memory that the test fills with bytes it knows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/dos/dos.h"
#include "../support/pc_session.h"
#include "../support/rip_file.h"
#include "../support/screen_picture.h"

namespace {

using test_support::attribute_picture;
using test_support::text_picture;

// Memory above DEMO's code and data that nothing in the session uses.
constexpr std::uint16_t known_segment = 0x9000;

class ToolSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // Load... with no trigger, then DEMO, over which the hotkey opens the pop-up.
    pc.type("memsnat{Enter}{Wait 100}PPPPPPPPPP{Enter}{Wait 100}demo{Enter}{Wait 200}");
    ASSERT_EQ(pc.pc().dos().last_exit_code(), 0);
    for (std::uint16_t i = 0; i < 0x100; ++i) pc.memory().write8(known_segment, i, 0x90);
    const std::string_view text = "Hello, world!";
    for (std::size_t i = 0; i < text.size(); ++i)
      pc.memory().write8(known_segment, static_cast<std::uint16_t>(0x40 + i),
                         static_cast<std::uint8_t>(text[i]));
    pc.memory().write8(known_segment, 0x00, 0xEB);  // jmp short 0012h
    pc.memory().write8(known_segment, 0x01, 0x10);
    user_screen_ = text_picture(pc.memory());
  }
  // Row `row` of the output area (1-based), 75 cells from screen column 4.
  std::string area_text(int row) {
    std::string line = text_picture(pc.memory(), 3, 3 + row, 77, 3 + row);
    line.pop_back();
    return line;
  }
  std::string area_attributes(int row) {
    std::string line = attribute_picture(pc.memory(), 3, 3 + row, 77, 3 + row);
    line.pop_back();
    return line;
  }
  // Segment, offset and third value typed into the dialog, then "Do it!".
  static std::string fields(std::string_view segment, std::string_view offset,
                            std::string_view third) {
    return "{Enter}" + std::string(segment) + "{Enter}{Down}{Enter}" + std::string(offset) +
           "{Enter}{Down}{Enter}" + std::string(third) + "{Enter}{Down}{Enter}";
  }
  // ASCII text padded with blanks to the 75 cells of a row.
  static std::string padded(std::string text) {
    text.resize(75, ' ');
    return text;
  }

  test_support::PcSession pc;
  std::string user_screen_;
};

TEST_F(ToolSession, ShowDumpListsTheBytesAndEverythingComesBack) {
  pc.type("{Hotkey}PP{Enter}{Enter}" + fields("9000", "40", "10"));
  EXPECT_EQ(area_text(1),
            "9000:0040 48 65 6C 6C 6F 2C 20 77-6F 72 6C 64 21 90 90 90 Hello, world!ÉÉÉ ");
  EXPECT_EQ(area_attributes(1), std::string(74, 'w') + "b");
  EXPECT_EQ(area_text(2), padded(std::string(33, ' ') + "(Any key)"));
  // One key for the dialog, Esc for the dialog, the Show submenu and the main menu.
  pc.type("x{Esc}{Esc}{Esc}");
  EXPECT_EQ(text_picture(pc.memory()), user_screen_);
}

TEST_F(ToolSession, ShowCodeListsTheInstructions) {
  pc.type("{Hotkey}PP{Enter}P{Enter}" + fields("9000", "0", "2"));
  EXPECT_EQ(area_text(1), padded("9000:0000 EB10           jmp     0012"));
  EXPECT_EQ(area_text(2), padded("9000:0002 90             nop"));
  EXPECT_EQ(area_text(3), padded(std::string(33, ' ') + "(Any key)"));
  pc.type("x{Esc}{Esc}{Esc}");
  EXPECT_EQ(text_picture(pc.memory()), user_screen_);
}

TEST_F(ToolSession, FindShowsTheHitHighlightedAndEscEndsIt) {
  pc.type("{Hotkey}P{Enter}" + fields("9000", "0", "100") + "'world{Enter}");
  EXPECT_EQ(area_text(1),
            "9000:0047 77 6F 72 6C 64 21 90 90-90 90 90 90 90 90 90 90 world!ÉÉÉÉÉÉÉÉÉÉ ");
  EXPECT_EQ(area_attributes(1), std::string(10, 'w') + std::string(15, 'c') +
                                    std::string(33, 'w') + std::string(5, 'c') +
                                    std::string(11, 'w') + "b");
  EXPECT_EQ(area_text(6), padded(std::string(33, ' ') + "(Any key)"));
  pc.type("{Esc}{Esc}{Esc}");
  EXPECT_EQ(text_picture(pc.memory()), user_screen_);
}

TEST_F(ToolSession, RipWritesTheFileIntoTheCurrentDirectory) {
  pc.type("{Hotkey}{Enter}" + fields("9000", "2", "4") + "RIP.ASM{Enter}");
  EXPECT_NE(text_picture(pc.memory()).find("All done."), std::string::npos);
  pc.type("x{Esc}{Esc}");
  EXPECT_EQ(text_picture(pc.memory()), user_screen_);
  // The whole file, as DOS wrote it under the name typed: the two nops from 9000:0002 up to 0004.
  std::string found;
  for (const auto& entry : std::filesystem::directory_iterator(pc.drive()))
    if (entry.path().filename().string() == "RIP.ASM") found = entry.path().string();
  ASSERT_FALSE(found.empty());
  std::ifstream file(found, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string nop = std::string(15, ' ') + "nop" + std::string(25, ' ');
  EXPECT_EQ(text, test_support::rip_file({nop, nop}));
}

}  // namespace
