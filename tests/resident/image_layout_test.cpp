/*
 * Checks the host's image layout against two things: the constants in the assembly include file
 * and the bytes of the built MEMSNAT image. The include file is parsed into a map of names and
 * values, which is compared with a hand-written host map in both directions. The built image is
 * loaded by a fixture that reads it by guest offset and looks at the signature, the zeroed
 * records, the handlers' first instructions and the room behind the code. No guest code runs here.
 */
#include "resident/image_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "machine/guest_images.h"
#include "machine/rom_traps.h"
#include "resident/resident_records.h"

namespace {

// The values the nasm source assembles against, read from its include file.
std::map<std::string, unsigned> nasm_layout() {
  // A file that can't be opened gives an empty map rather than an error; the test then reports
  // each host name as missing.
  std::ifstream in(std::string(MSN_SOURCE_DIR) + "/guest/memsnat_layout.inc");
  std::map<std::string, unsigned> out;
  // A value must be a plain number: one that starts with a symbol doesn't match, and its name then
  // counts as missing from the include file.
  const std::regex line(R"(^\s*(\w+)\s+equ\s+(0x[0-9A-Fa-f]+|\d+))");
  std::string text;
  while (std::getline(in, text)) {
    std::smatch m;
    // Base 0 makes stoul go by the prefix: 0x1F gives 31, but a leading zero means octal, so 010
    // gives 8. A name defined twice keeps its last value.
    if (std::regex_search(text, m, line)) out[m[1]] = static_cast<unsigned>(std::stoul(m[2], nullptr, 0));
  }
  return out;
}

TEST(ImageLayout, HostValuesAreTheOnesTheGuestIsAssembledWith) {
  namespace image = resident::image;
  using resident::Register;
  auto reg = [](Register r) { return static_cast<unsigned>(r); };
  // A constant added to the include file needs an entry here under exactly the same spelling.
  const std::map<std::string, unsigned> host = {
      {"signature_offset", image::signature},
      {"hotkey_entry_offset", image::hotkey_entry},
      {"trigger_entry_offset", image::trigger_entry},
      {"idle_entry_offset", image::idle_entry},
      {"timer_entry_offset", image::timer_entry},
      {"trigger_table_offset", image::trigger_table},
      {"condition_bytes", image::condition_bytes},
      {"interrupt_number_offset", image::interrupt_number},
      {"trigger_given_offset", image::trigger_given},
      {"resident_state_offset", image::resident_state},
      {"indos_flag_offset", image::indos_flag},
      {"previous_keyboard_vector_offset", image::previous_keyboard_vector},
      {"previous_trigger_vector_offset", image::previous_trigger_vector},
      {"trigger_hooked_offset", image::trigger_hooked},
      {"popup_open_offset", image::popup_open},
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
      {"register_ax", reg(Register::ax)},
      {"register_bx", reg(Register::bx)},
      {"register_cx", reg(Register::cx)},
      {"register_dx", reg(Register::dx)},
      {"register_si", reg(Register::si)},
      {"register_di", reg(Register::di)},
      {"register_bp", reg(Register::bp)},
      {"register_es", reg(Register::es)},
      {"register_ds", reg(Register::ds)},
      {"frame_bp", image::frame::bp},
      {"frame_di", image::frame::di},
      {"frame_si", image::frame::si},
      {"frame_ds", image::frame::ds},
      {"frame_es", image::frame::es},
      {"frame_dx", image::frame::dx},
      {"frame_cx", image::frame::cx},
      {"frame_bx", image::frame::bx},
      {"frame_ax", image::frame::ax},
      {"frame_ip", image::frame::ip},
      {"frame_cs", image::frame::cs},
      {"frame_flags", image::frame::flags},
      {"frame_bytes", image::frame::bytes},
      {"trap_interrupt", machine::trap_interrupt},
      {"tool_start_service", static_cast<unsigned>(machine::TrapId::tool_start)},
      {"tool_popup_service", static_cast<unsigned>(machine::TrapId::tool_popup)},
      {"stay_resident_flag", image::stay_resident_flag},
      {"popup_from_interrupt", static_cast<unsigned>(resident::image::PopupEntry::interrupt)},
      {"popup_from_idle", static_cast<unsigned>(resident::image::PopupEntry::dos_idle)},
      {"popup_done", image::popup_done},
      {"popup_refused", image::popup_refused},
  };
  const auto guest = nasm_layout();
  // Failures here don't end the test, so one run lists all the differences.
  for (const auto& [name, value] : host) {
    const auto found = guest.find(name);
    if (found == guest.end())
      ADD_FAILURE() << name << " is missing from the include file";
    else
      EXPECT_EQ(found->second, value) << name;
  }
  // The opposite direction catches a constant that was added for the guest only, which the loop
  // above can't see.
  for (const auto& [name, value] : guest)
    EXPECT_TRUE(host.contains(name)) << name << " has no host value to be checked against";
}

class BuiltImage : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test indexes an empty span.
  void SetUp() override {
    const auto found = machine::find_guest_image("MEMSNAT");
    ASSERT_TRUE(found.has_value());
    bytes = *found;
  }
  // Guest offset 0x100 is index 0, and 0x123 is index 0x23. The range isn't checked: callers must
  // stay at or above 0x100 and below 0x100 plus the image size.
  std::uint8_t at(unsigned offset) const { return bytes[offset - 0x100]; }
  // Low byte first: the bytes 34 12 give 0x1234.
  unsigned word(unsigned offset) const { return at(offset) | unsigned{at(offset + 1)} << 8; }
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

// The last push lies lowest: from the stack pointer, bp is at 0, di at 2 and so on up to ax at 16,
// with the interrupt's own ip, cs and flags from 18. Another push order would mix up the registers
// read through the frame.
TEST_F(BuiltImage, EveryHandlerBeginsWithTheFrameOfNinePushes) {
  // push ax, bx, cx, dx, es, ds, si, di, bp: the word order the frame's offsets assume.
  const std::uint8_t pushes[] = {0x50, 0x53, 0x51, 0x52, 0x06, 0x1E, 0x56, 0x57, 0x55};
  namespace image = resident::image;
  // The entry offsets hold words that point to the handlers, so the code is reached in two steps.
  for (const unsigned entry : {word(image::hotkey_entry), word(image::trigger_entry),
                               word(image::idle_entry), word(image::timer_entry)}) {
    // Both bounds are fatal because at() would otherwise read outside the image. For an entry of
    // 0x200 the nine opcodes lie at indices 0x100 to 0x108.
    ASSERT_GE(entry, resident::image::code);
    ASSERT_LT(entry - 0x100 + sizeof pushes, bytes.size());
    for (unsigned i = 0; i < sizeof pushes; ++i) EXPECT_EQ(at(entry + i), pushes[i]);
  }
}

TEST_F(BuiltImage, TheCodeEndsAPageBeforeWhatEveryTriggerCallWrites) {
  EXPECT_LE(0x100 + bytes.size(), resident::image::transfer_area);
  // An image of 0x2000 bytes ends at 0x2100, so the captured registers could then start no lower
  // than 0x3100.
  EXPECT_GE(resident::image::captured_registers - (0x100 + bytes.size()), 4096u);
}

}  // namespace
