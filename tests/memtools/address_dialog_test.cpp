// The address dialog driven by keys: its screen, its fields, "Do it!" and what it keeps.
#include "memtools/address_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tool_screen.h"
#include "../support/rip_file.h"

namespace {

using memtools::ToolMode;
using memtools_test::padded;
using memtools_test::ToolScreen;
using test_support::picture;
using test_support::ScriptEnded;

// Each test queues keys, runs the dialog over a simulated screen, then compares text and colours
// cell by cell. A script with no keys left makes the next key request throw ScriptEnded, which
// freezes the screen at that moment; a script ending in Esc lets the dialog return, so what it
// restored can be checked. The entered values live in rip_range, which tests preset before a run
// and read after it, and which outlasts one dialog. Later tests go on through "Do it!" into the
// dump, code, find and rip tools and back.
class AddressDialog : public ToolScreen {
 protected:
  void run(ToolMode mode) { memtools::address_dialog(tools, mode); }
  // Rows 5 to 11 of the screen from column 14: the dialog's frame and its shadow.
  std::string dialog_text() const { return test_support::text_picture(services.mem, 14, 5, 42, 11); }
  // The colour counterpart of dialog_text over the same 29 by 7 cells, so a letter here stands for
  // the character at the same place there.
  std::string dialog_colours() const {
    return test_support::attribute_picture(services.mem, 14, 5, 42, 11);
  }
};

TEST_F(AddressDialog, OpensWithItsFourLinesAndTheBarOnTheSegment) {
  // No key is queued, so the dialog draws itself and stops at its first request for one.
  EXPECT_THROW(run(ToolMode::dump), ScriptEnded);
  EXPECT_EQ(dialog_text(), picture({
                               ".■─────────────────────────■.",
                               ".│Give me a segment:       │.",
                               ".│Give me an offset:       │.",
                               ".│Give me a length :       │.",
                               ".│Do it!                   │.",
                               ".■─────────────────────────■.",
                               ".............................",
                           }));
  // The 25 H cells, columns 16 to 40 of row 6, are the bar. The s cells are the shadow, which
  // falls one column to the left of the frame and one row below it.
  EXPECT_EQ(dialog_colours(), picture({
                                  ".cbbbbbbbbbbbbbbbbbbbbbbbbbc.",
                                  "sbHHHHHHHHHHHHHHHHHHHHHHHHHb.",
                                  "sbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                                  "sbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                                  "sbbbbbbbbbbbbbbbbbbbbbbbbbbb.",
                                  "scbbbbbbbbbbbbbbbbbbbbbbbbbc.",
                                  "ssssssssssssssssssssssssss...",
                              }));
}

// In this mode the third value is where the range ends, not how long it is: the rip test below
// enters 100 and 102 and gets exactly the two bytes at 0100h and 0101h.
TEST_F(AddressDialog, InRipModeTheThirdLineAsksForAnOffset) {
  EXPECT_THROW(run(ToolMode::rip), ScriptEnded);
  EXPECT_EQ(test_support::text_picture(services.mem, 16, 8, 33, 8), picture({"Give me an offset:"}));
}

struct FieldCase {
  const char* name;
  const char* keys;
  // The whole range expected afterwards, including the two values that the keys leave alone.
  memtools::RipRange range;
};

class DialogFields : public AddressDialog, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(DialogFields, StoreWhatIsTypedAsHexadecimal) {
  // Three different presets, so that a value stored in the wrong field, or a field changed without
  // being typed in, shows up.
  rip_range = {0x1111, 0x2222, 0x3333};
  services.type(GetParam().keys);
  // Esc on the bar closes the dialog, so run returns instead of throwing. Inside an open field Esc
  // would be taken as a character, hence each case has to end its field with Enter first.
  services.type("{Esc}");
  run(ToolMode::dump);
  // A leftover key would mean that the dialog closed earlier than the case intended.
  EXPECT_TRUE(services.keys.empty());
  EXPECT_EQ(rip_range.segment, GetParam().range.segment);
  EXPECT_EQ(rip_range.offset, GetParam().range.offset);
  EXPECT_EQ(rip_range.end_or_length, GetParam().range.end_or_length);
}

// Reading stops at the first character that is no hexadecimal digit: 12G gives 0012h and G1 gives
// 0. A minus sign wraps in 16 bits, so -1 is FFFFh. The 0x prefix uses up two of the four
// characters, which leaves room for 1F. An empty entry stores 0 and does not keep the old 2222h.
// In the last case the second Enter reopens the length field, and 7 replaces the 5 instead of
// extending it to 57h.
INSTANTIATE_TEST_SUITE_P(
    Keys, DialogFields,
    ::testing::Values(
        FieldCase{"segment", "{Enter}B800{Enter}", {0xB800, 0x2222, 0x3333}},
        FieldCase{"offset", "{Down}{Enter}1f{Enter}", {0x1111, 0x001F, 0x3333}},
        FieldCase{"length", "{Down}{Down}{Enter}100{Enter}", {0x1111, 0x2222, 0x0100}},
        FieldCase{"stops_at_a_non_digit", "{Enter}12G{Enter}", {0x0012, 0x2222, 0x3333}},
        FieldCase{"no_digits_is_zero", "{Enter}G1{Enter}", {0x0000, 0x2222, 0x3333}},
        FieldCase{"minus_one", "{Enter}-1{Enter}", {0xFFFF, 0x2222, 0x3333}},
        FieldCase{"hex_prefix", "{Enter}0x1F{Enter}", {0x001F, 0x2222, 0x3333}},
        FieldCase{"empty_is_zero", "{Down}{Enter}{Enter}", {0x1111, 0x0000, 0x3333}},
        FieldCase{"four_characters_at_most", "{Enter}123456{Enter}", {0x1234, 0x2222, 0x3333}},
        FieldCase{"esc_in_a_field_is_a_character", "{Enter}1{Esc}2{Enter}", {0x0001, 0x2222, 0x3333}},
        FieldCase{"bar_stays_on_the_last_line", "{Down}{Down}{Enter}5{Enter}{Enter}7{Enter}",
                  {0x1111, 0x2222, 0x0007}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(AddressDialog, TheTypedTextStaysInItsFieldAfterTheBarLeavesIt) {
  // The final Down moves the bar on to the length line, so row 7 is seen at rest. The text stays
  // as typed, in lower case, and is not rewritten as 001F.
  services.type("{Down}{Enter}1f{Enter}{Down}");
  EXPECT_THROW(run(ToolMode::dump), ScriptEnded);
  EXPECT_EQ(test_support::text_picture(services.mem, 33, 7, 41, 7), picture({":1f     │"}));
  // The bar's row at rest is light blue over the bar's whole width, the field included.
  EXPECT_EQ(test_support::attribute_picture(services.mem, 15, 7, 41, 7),
            picture({"b" + std::string(25, 'b') + "b"}));
}

TEST_F(AddressDialog, DoItBeforeAnyFieldUsesTheStoredValues) {
  rip_range = {0x2000, 0x0100, 5};
  poke_text(0x2000, 0x0100, "ABCDE");
  // Three Downs lead from the segment line to "Do it!" without opening a field, so rip_range is
  // used as preset.
  services.type("{Down}{Down}{Down}{Enter}");
  EXPECT_THROW(run(ToolMode::dump), ScriptEnded);  // at the dialog's key after the tool
  // The output area inside its frame, the dump in it, "(Any key)" on the row the view left.
  EXPECT_EQ(window_text(1), padded("2000:0100 41 42 43 44 45" + std::string(34, ' ') + "ABCDE"));
  EXPECT_EQ(window_text(2), padded(std::string(33, ' ') + "(Any key)"));
  EXPECT_EQ(window_attributes(2), std::string(75, 'b'));
  std::string top_edge = "■";
  // 76 line characters between two corners make the 78 cells of columns 1 to 78.
  for (int i = 0; i < 76; ++i) top_edge += "─";
  EXPECT_EQ(test_support::text_picture(services.mem, 1, 3, 78, 3), picture({top_edge + "■"}));
}

TEST_F(AddressDialog, AfterTheToolAndOneKeyTheDialogComesBackWithTheBarOnDoIt) {
  // The x answers "(Any key)". The dialog then asks for its next key and finds none, which leaves
  // its second appearance on the screen.
  services.type("{Enter}2000{Enter}{Down}{Enter}100{Enter}{Down}{Enter}5{Enter}{Down}{Enter}x");
  EXPECT_THROW(run(ToolMode::dump), ScriptEnded);
  EXPECT_EQ(test_support::text_picture(services.mem, 34, 6, 39, 8),
            picture({"2000  ", "100   ", "5     "}));
  // Row 9 is "Do it!" and row 6 the segment line: the bar returns to where it was when the tool
  // started, not to the top line as in a new dialog.
  EXPECT_EQ(test_support::attribute_picture(services.mem, 16, 9, 40, 9),
            picture({std::string(25, 'H')}));
  EXPECT_EQ(test_support::attribute_picture(services.mem, 16, 6, 40, 6),
            picture({std::string(25, 'b')}));
}

TEST_F(AddressDialog, EscClosesItAndGivesTheScreenBack) {
  // Taken before the dialog draws anything; the same two pictures must come back after the dump's
  // output area and the dialog have both gone.
  const std::string text = page_text();
  const std::string colours = page_attributes();
  services.type("{Enter}2000{Enter}{Down}{Down}{Down}{Enter}x{Esc}");
  run(ToolMode::dump);
  EXPECT_TRUE(services.keys.empty());
  EXPECT_EQ(page_text(), text);
  EXPECT_EQ(page_attributes(), colours);
  // Any other depth would mean that a saved screen was not given back.
  EXPECT_EQ(swap.swap_depth, 0);
}

TEST_F(AddressDialog, TheRangeCarriesOverToTheNextDialogWhoseFieldsStartEmpty) {
  // "Do it!" is not chosen here: ending a field with Enter is enough to store its value, and Esc
  // does not undo it.
  services.type("{Enter}2000{Enter}{Down}{Enter}100{Enter}{Down}{Enter}5{Enter}{Esc}");
  run(ToolMode::code);
  poke_text(0x2000, 0x0100, "ABCDE");
  services.type("{Down}{Down}{Down}{Enter}");
  EXPECT_THROW(run(ToolMode::dump), ScriptEnded);
  // Only the address and the five bytes are compared, 24 characters.
  EXPECT_EQ(window_text(1).substr(0, 24), "2000:0100 41 42 43 44 45");
}

TEST_F(AddressDialog, ARefusedRangeTakesOneKeyInTheViewAndOneInTheDialog) {
  // FFFF:0001 is linear FFFF1h, and adding the length FFFFh gives 10FFF0h, the limit named in the
  // message.
  rip_range = {0xFFFF, 0x0001, 0xFFFF};
  // The a answers the view that shows the message; the script then runs out at the dialog's own
  // "(Any key)".
  services.type("{Down}{Down}{Down}{Enter}a");
  EXPECT_THROW(run(ToolMode::dump), ScriptEnded);
  // The message has 26 characters and 7 blanks follow, so "(Any key)" starts after 33 cells, the
  // same place as on an otherwise blank row.
  EXPECT_EQ(window_text(1),
            padded("Address is beyond 0x10fff0" + std::string(7, ' ') + "(Any key)"));

}

TEST_F(AddressDialog, ARefusedRangeIsOverAfterTheTwoKeys) {
  const std::string text = page_text();
  const std::string colours = page_attributes();
  rip_range = {0xFFFF, 0x0001, 0xFFFF};
  // The view takes a, the dialog takes b, and Esc closes. If a third key were wanted, it would
  // swallow the Esc and the run would throw.
  services.type("{Down}{Down}{Down}{Enter}ab{Esc}");
  run(ToolMode::code);
  EXPECT_TRUE(services.keys.empty());
  EXPECT_EQ(page_text(), text);
  EXPECT_EQ(page_attributes(), colours);
}

TEST_F(AddressDialog, TheCodeViewEndsAPageAndTheDialogSaysAnyKeyInTheBlankArea) {
  rip_range = {0x2000, 0x0100, 16};
  // 32 one-byte NOPs fill 0100h to 011Fh, twice the range, so the bytes just after its end are
  // known code too.
  for (int i = 0; i < 32; ++i) services.mem.write8(0x2000, static_cast<std::uint16_t>(0x100 + i), 0x90);
  // The x ends the page in the code view; the script runs out at the dialog's key, by which time
  // the listing is gone from the rows checked.
  services.type("{Down}{Down}{Down}{Enter}x");
  EXPECT_THROW(run(ToolMode::code), ScriptEnded);
  EXPECT_EQ(window_text(1), padded(std::string(33, ' ') + "(Any key)"));
  EXPECT_EQ(window_text(2), padded(""));
}

TEST_F(AddressDialog, FindDrawsNoOutputAreaAndNoAnyKeyOfItsOwn) {
  const std::string text = page_text();
  const std::string colours = page_attributes();
  rip_range = {0x3000, 0x0100, 0x10};
  // 41 and Enter answer the question for a pattern, and Esc must reach the dialog directly. An
  // "(Any key)" in between would eat the Esc and leave the dialog without a key.
  services.type("{Down}{Down}{Down}{Enter}41{Enter}{Esc}");
  run(ToolMode::find);
  EXPECT_TRUE(services.keys.empty());
  EXPECT_EQ(page_text(), text);
  EXPECT_EQ(page_attributes(), colours);
}

TEST_F(AddressDialog, RipAsksForTheOutputFileNameInItsBox) {
  // No Enter follows the name, so the box is still open when the script ends.
  services.type("{Down}{Down}{Down}{Enter}RIP.ASM");
  EXPECT_THROW(run(ToolMode::rip), ScriptEnded);
  EXPECT_EQ(test_support::text_picture(services.mem, 12, 7, 64, 8),
            picture({"│                 Output file name:                 │",
                     "│ RIP.ASM                                           │"}));
  EXPECT_EQ(test_support::attribute_picture(services.mem, 13, 8, 22, 8), picture({"bbbbbbbbbb"}));
}

TEST_F(AddressDialog, RipWritesTheNamedFileFromTheEnteredRangeAndNamesItBelowAllDone) {
  poke(0x2000, 0x0100, {0x90, 0xC3});  // nop, ret
  services.type("{Enter}2000{Enter}{Down}{Enter}100{Enter}{Down}{Enter}102{Enter}{Down}{Enter}");
  services.type("RIP.ASM{Enter}");
  EXPECT_THROW(run(ToolMode::rip), ScriptEnded);  // at the dialog's key after the rip
  // An assertion that ends the test, because the lookup below needs the file to be there.
  ASSERT_TRUE(services.files.contains("RIP.ASM"));
  const auto& bytes = services.files["RIP.ASM"];
  const std::string file(bytes.begin(), bytes.end());
  const std::string pad(15, ' ');
  EXPECT_EQ(file,
            test_support::rip_file({pad + "nop" + std::string(25, ' '), pad + "ret" + std::string(25, ' ')}));
  EXPECT_EQ(window_text(1), padded("All done."));
  // The last line has no line end, and counts all the same.
  const auto lines = std::count(file.begin(), file.end(), '\n') + 1;
  EXPECT_EQ(window_text(2), padded("Wrote RIP.ASM: " + std::to_string(lines) + " lines."));
  EXPECT_EQ(window_text(3), padded(std::string(33, ' ') + "(Any key)"));
}

TEST_F(AddressDialog, RipIntoAFileThatCannotBeCreatedSaysSoAndRipsNothing) {
  // One name that the file service refuses and one that is empty, so the two messages are told
  // apart.
  const struct {
    const char* typed;
    bool create_fails;
    const char* says;
  } cases[] = {
      {"NOSUCH\\X.ASM", true, "Cannot create the file NOSUCH\\X.ASM: nothing ripped."},
      {"", false, "No file name given: nothing ripped."},
  };
  for (const auto& c : cases) {
    poke(0x2000, 0x0100, {0x90, 0xC3});
    // Set in each round, since the first round's true would otherwise carry over and the empty
    // name would no longer be the only reason to refuse.
    services.fail_create = c.create_fails;
    services.type("{Enter}2000{Enter}{Down}{Enter}100{Enter}{Down}{Enter}102{Enter}{Down}{Enter}");
    services.type(std::string(c.typed) + "{Enter}");
    // The throw comes at "(Any key)" and abandons that dialog, so the next round opens a new one
    // with the bar on the segment again.
    EXPECT_THROW(run(ToolMode::rip), ScriptEnded);
    EXPECT_EQ(window_text(1), padded(c.says)) << c.typed;
    EXPECT_EQ(window_text(2), padded(std::string(33, ' ') + "(Any key)")) << c.typed;
    EXPECT_FALSE(services.files.contains(c.typed)) << c.typed;
  }
}

struct InterruptedCase {
  const char* name;
  // Empty when there is no interrupted program to take an address from.
  std::optional<platform::FarAddress> interrupted_at;
  const char* keys;
  memtools::RipRange range;
  std::array<const char*, 3> fields;  // rows 7 to 9 from column 35, as the screen shows them
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of the raw bytes of the struct.
void PrintTo(const InterruptedCase& c, std::ostream* out) { *out << c.name; }

class FillFromInterrupted : public AddressDialog, public ::testing::WithParamInterface<InterruptedCase> {};

// F2 puts the interrupted program's CS:IP into the first two fields, shown as if typed; the fields
// start empty, '<' (which shares F2's code) is no F2, and without a pop-up's program F2 does nothing.
TEST_P(FillFromInterrupted, TheSegmentAndOffsetTakeCsIp) {
  const InterruptedCase& c = GetParam();
  rip_range = {0x1111, 0x2222, 0x3333};
  // Has to be set before run, as F2 is pressed while the dialog is open.
  tools.interrupted_at = c.interrupted_at;
  services.type(c.keys);
  EXPECT_THROW(run(ToolMode::rip), ScriptEnded);
  EXPECT_EQ(rip_range.segment, c.range.segment);
  EXPECT_EQ(rip_range.offset, c.range.offset);
  EXPECT_EQ(rip_range.end_or_length, c.range.end_or_length);
  EXPECT_EQ(test_support::text_picture(services.mem, 34, 6, 39, 8), picture({c.fields[0], c.fields[1], c.fields[2]}));
}

// F2 writes four upper-case digits, 0B2C, while typed text is shown as entered. In then_typed_over
// the bar is on the offset line: F2 fills both fields, then 5 replaces 0123 and the segment stays
// 0B2C. The third value remains 3333h throughout.
INSTANTIATE_TEST_SUITE_P(
    Keys, FillFromInterrupted,
    ::testing::Values(
        InterruptedCase{"opens_empty", platform::FarAddress{0x0B2C, 0x0123}, "",
                        {0x1111, 0x2222, 0x3333}, {{"      ", "      ", "      "}}},
        InterruptedCase{"f2_fills_both", platform::FarAddress{0x0B2C, 0x0123}, "{F2}",
                        {0x0B2C, 0x0123, 0x3333}, {{"0B2C  ", "0123  ", "      "}}},
        // The bar stays on the line it was on, and a field typed afterwards wins.
        InterruptedCase{"then_typed_over", platform::FarAddress{0x0B2C, 0x0123},
                        "{Down}{F2}{Enter}5{Enter}", {0x0B2C, 0x0005, 0x3333},
                        {{"0B2C  ", "5     ", "      "}}},
        InterruptedCase{"less_than_is_no_f2", platform::FarAddress{0x0B2C, 0x0123}, "<",
                        {0x1111, 0x2222, 0x3333}, {{"      ", "      ", "      "}}},
        InterruptedCase{"no_pop_up_program", std::nullopt, "{F2}", {0x1111, 0x2222, 0x3333},
                        {{"      ", "      ", "      "}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(AddressDialog, TheFieldsF2FilledAreTheColourOfTypedText) {
  tools.interrupted_at = platform::FarAddress{0x0B2C, 0x0123};
  services.type("{F2}");
  EXPECT_THROW(run(ToolMode::rip), ScriptEnded);
  // Row 7 is the offset line while the bar is still on row 6, so the highlight here comes from the
  // filling and not from the bar.
  EXPECT_EQ(test_support::attribute_picture(services.mem, 34, 7, 39, 7), picture({"HHHHHH"}));
}

}  // namespace
