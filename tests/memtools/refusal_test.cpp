// Every view refuses a stretch whose end, one past its last byte, lies beyond 10FFEFh: it prints
// the message, takes one key and shows nothing else.
#include <gtest/gtest.h>

#include "memtools/code_view.h"
#include "memtools/dump_view.h"
#include "memtools/hit_view.h"
#include "tool_screen.h"

namespace {

using memtools_test::padded;

enum class View { dump, code, hit };

struct RefusalCase {
  const char* name;
  View view;
  std::uint16_t segment;
  std::uint16_t offset;
  std::uint16_t length;
  bool refused;
};

class Refusal : public memtools_test::ToolScreen,
                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, OfAStretchEndingPastTheTopOfMemory) {
  const RefusalCase& c = GetParam();
  open_output_area();
  // The first key ends an accepted view at its first page end, or follows the message.
  services.type("{Esc}x");
  switch (c.view) {
    case View::dump:
      memtools::dump_view(console, services, c.segment, c.offset, c.length);
      break;
    case View::code:
      memtools::code_view(console, services, disasm, c.segment, c.offset, c.length);
      break;
    case View::hit:
      memtools::hit_view(console, services, c.segment, c.offset, c.length, 3);
      break;
  }
  const std::string message = "Address is beyond 0x10fff0";
  if (c.refused) {
    EXPECT_EQ(window_text(1), padded(message));
    EXPECT_EQ(window_text(2), padded(""));
    EXPECT_EQ(services.keys.size(), 1u);
    // The message stays where it was printed: the caller's "(Any key)" follows on its row.
    EXPECT_EQ(console.console_cursor_y(), 1);
    EXPECT_EQ(console.console_cursor_x(), static_cast<int>(message.size()) + 1);
  } else {
    EXPECT_NE(window_text(1).substr(0, message.size()), message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Views, Refusal,
    ::testing::Values(
        // The end is computed in full width: FFFF0h + 0001h + FFFFh is 10FFF0h.
        RefusalCase{"dump_end_10fff0", View::dump, 0xFFFF, 0x0001, 0xFFFF, true},
        RefusalCase{"dump_end_10ffef", View::dump, 0xFFFF, 0x0000, 0xFFFF, false},
        RefusalCase{"dump_last_byte", View::dump, 0xFFFF, 0xFFFF, 1, true},
        RefusalCase{"dump_f000_ffff", View::dump, 0xF000, 0xFFFF, 0xFFFF, true},
        RefusalCase{"dump_low_memory", View::dump, 0x0000, 0xFFFF, 0xFFFF, false},
        RefusalCase{"code_end_10fff0", View::code, 0xFFFF, 0x0001, 0xFFFF, true},
        RefusalCase{"code_end_10ffef", View::code, 0xFFFF, 0x0000, 0xFFFF, false},
        RefusalCase{"hit_end_10fff0", View::hit, 0xFFFF, 0xFFB0, 80, true},
        RefusalCase{"hit_end_10ffe0", View::hit, 0xFFFF, 0xFFA0, 80, false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
