#include "resident/image_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "machine/guest_images.h"

namespace {

// The offsets the nasm source assembles against, read from its include file.
std::map<std::string, unsigned> nasm_layout() {
  std::ifstream in(std::string(MSN_SOURCE_DIR) + "/guest/memsnat_layout.inc");
  std::map<std::string, unsigned> out;
  const std::regex line(R"(^\s*(\w+)\s+equ\s+(0x[0-9A-Fa-f]+|\d+))");
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    if (std::regex_search(text, m, line)) out[m[1]] = static_cast<unsigned>(std::stoul(m[2], nullptr, 0));
  }
  return out;
}

TEST(ImageLayout, HostOffsetsAreTheOnesTheGuestIsAssembledWith) {
  namespace image = resident::image;
  const std::map<std::string, unsigned> host = {
      {"signature_offset", image::signature},
      {"hotkey_entry_offset", image::hotkey_entry},
      {"trigger_entry_offset", image::trigger_entry},
      {"idle_entry_offset", image::idle_entry},
      {"timer_entry_offset", image::timer_entry},
      {"trigger_table_offset", image::trigger_table},
      {"resident_state_offset", image::resident_state},
      {"release_on_return_offset", image::release_on_return},
      {"psp_segment_offset", image::psp_segment},
      {"previous_idle_vector_offset", image::previous_idle_vector},
      {"previous_timer_vector_offset", image::previous_timer_vector},
      {"popup_pending_offset", image::popup_pending},
      {"saved_vectors_offset", image::saved_vectors},
      {"code_offset", image::code},
      {"transfer_area_offset", image::transfer_area},
      {"transfer_area_bytes", image::transfer_area_bytes},
      {"captured_registers_offset", image::captured_registers},
      {"chaining_slot_offset", image::chaining_slot},
      {"start_up_stack_bytes", image::start_up_stack_bytes},
      {"stack_top_offset", image::stack_top},
  };
  EXPECT_EQ(nasm_layout(), host);
}

class BuiltImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto found = machine::find_guest_image("MEMSNAT");
    ASSERT_TRUE(found.has_value());
    bytes = *found;
  }
  std::uint8_t at(unsigned offset) const { return bytes[offset - 0x100]; }
  unsigned word(unsigned offset) const { return at(offset) | (at(offset + 1) << 8); }
  std::span<const std::uint8_t> bytes;
};

TEST_F(BuiltImage, CarriesTheSignatureAndZeroRecords) {
  namespace image = resident::image;
  for (unsigned i = 0; i < image::signature_text.size(); ++i)
    EXPECT_EQ(at(image::signature + i), static_cast<std::uint8_t>(image::signature_text[i]));
  // The records start zero, as the installer and the handlers expect them at program start.
  for (unsigned offset = image::trigger_table; offset < image::code; ++offset)
    EXPECT_EQ(at(offset), 0) << "offset " << std::hex << offset;
}

TEST_F(BuiltImage, EveryHandlerBeginsWithTheFrameOfNinePushes) {
  // push ax, bx, cx, dx, es, ds, si, di, bp: the word order the frame's offsets assume.
  const std::uint8_t pushes[] = {0x50, 0x53, 0x51, 0x52, 0x06, 0x1E, 0x56, 0x57, 0x55};
  namespace image = resident::image;
  for (const unsigned entry : {word(image::hotkey_entry), word(image::trigger_entry),
                               word(image::idle_entry), word(image::timer_entry)}) {
    ASSERT_GE(entry, resident::image::code);
    ASSERT_LT(entry - 0x100 + sizeof pushes, bytes.size());
    for (unsigned i = 0; i < sizeof pushes; ++i) EXPECT_EQ(at(entry + i), pushes[i]);
  }
}

TEST_F(BuiltImage, TheCodeEndsAPageBeforeWhatEveryTriggerCallWrites) {
  EXPECT_LE(0x100 + bytes.size(), resident::image::transfer_area);
  EXPECT_GE(resident::image::captured_registers - (0x100 + bytes.size()), 4096u);
}

}  // namespace
