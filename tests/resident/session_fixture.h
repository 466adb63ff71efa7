#pragma once
// The tool in the machine, for end-to-end sessions: MEMSNAT loaded at the prompt, keys typed as a
// user types them, and what a test looks at in the machine's own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/shell/shell.h"
#include "../support/pc_session.h"
#include "resident/image_layout.h"
#include "resident/resident_records.h"
#include "tool_screens.h"
#include "../support/screen_picture.h"

namespace session_test {

using platform::FarAddress;
using test_support::attribute_picture;
using test_support::text_picture;

// Form keys: the conditions of DEMO's call (ES= and DS= count from the caller's code segment,
// and DEMO's segments are all its own), the trigger on int 21h, then "Load...".
constexpr std::string_view demo_trigger =
    "{Enter}2C00{Enter}P{Enter}1234{Enter}PPPPPP{Enter}0{Enter}P{Enter}0{Enter}"
    "P{Enter}21{Enter}P{Enter}";
constexpr std::string_view load_only = "PPPPPPPPPP{Enter}";

class Session : public ::testing::Test {
 protected:
  void load(std::string_view form_keys) {
    pc.type("memsnat{Enter}{Wait 100}" + std::string(form_keys) + "{Wait 100}");
    ASSERT_EQ(pc.pc().dos().last_exit_code(), 0);
  }
  // The copy that hooked the keyboard last.
  resident::ResidentImage resident_copy() {
    return {pc.memory(), pc.machine().vector(9).segment};
  }
  std::vector<std::uint8_t> page() {
    std::vector<std::uint8_t> bytes(4000);
    pc.memory().read_block({0xB800, 0}, bytes);
    return bytes;
  }
  // Cursor position and shape of page 0 as the BIOS keeps them.
  std::pair<std::uint16_t, std::uint16_t> cursor() {
    return {pc.memory().read16(0x40, 0x50), pc.memory().read16(0x40, 0x60)};
  }
  std::vector<FarAddress> vectors() {
    std::vector<FarAddress> out;
    for (int n = 0; n < 256; ++n) out.push_back(pc.machine().vector(static_cast<std::uint8_t>(n)));
    return out;
  }
  bool swap_file_present() {
    for (const auto& entry : std::filesystem::directory_iterator(pc.drive())) {
      std::string name = entry.path().filename().string();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (name == "qxvswap.$$$") return true;
    }
    return false;
  }
  // The memory control block in front of a block: its owner (0: free) and its paragraphs.
  std::uint16_t block_owner(std::uint16_t segment) {
    return pc.memory().read16(static_cast<std::uint16_t>(segment - 1), 1);
  }
  std::uint16_t block_paragraphs(std::uint16_t segment) {
    return pc.memory().read16(static_cast<std::uint16_t>(segment - 1), 3);
  }
  bool main_menu_shown() { return text_picture(pc.memory()) == tool_screens::main_menu_text(); }

  test_support::PcSession pc;
};

}  // namespace session_test
