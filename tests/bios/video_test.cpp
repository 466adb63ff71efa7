// int 10h on the text page: teletype, scrolling windows, mode sets, repeated writes, cursors and
// pages, strings. Every call is a real INT from guest code; results are read from video memory
// and the BIOS data area.
#include <gtest/gtest.h>

#include <string>

#include "bios_machine.h"

namespace bios_test {
namespace {

namespace bda = machine::bda;

constexpr std::uint16_t string_offset = 0x0200;

class VideoBench : public BiosMachine {
 public:
  // Sends a zero-terminated string through int 10h 0Eh, one character a call.
  void teletype(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    place(string_offset, bytes);
    run_code({
        0xBE, 0x00, 0x02,  // mov si, 0200h
        0xAC,              // next: lodsb
        0x08, 0xC0,        // or al, al
        0x74, 0x06,        // jz done
        0xB4, 0x0E,        // mov ah, 0Eh
        0xCD, 0x10,        // int 10h
        0xEB, 0xF5,        // jmp next
    });                    // done:
  }

  Registers video(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Registers r = with_ax(ax);
    r.set_bx(bx);
    r.set_cx(cx);
    r.set_dx(dx);
    return call_bios(0x10, r);
  }

  std::uint16_t cursor_word(int page = 0) const {
    return bda16(static_cast<std::uint16_t>(bda::cursor_positions + page * 2));
  }

  // Writes a character and attribute straight into the page, as programs do.
  void poke(int column, int row, char c, std::uint8_t attribute = 0x07) {
    m.memory().write16(text_segment, static_cast<std::uint16_t>((row * 80 + column) * 2),
                       static_cast<std::uint16_t>(attribute << 8 | static_cast<std::uint8_t>(c)));
  }
};

class Video : public ::testing::Test, public VideoBench {};

TEST_F(Video, TeletypeActsOnControlCharacters) {
  struct Case {
    const char* text;
    const char* row0;
    const char* row1;
    std::uint16_t cursor;  // row high, column low
  };
  const Case cases[] = {
      {"AB\rC", "CB", "", 0x0001},
      {"AB\bC", "AC", "", 0x0002},
      {"AB\nC", "AB", "  C", 0x0103},
      {"\bA", "A", "", 0x0001},     // backspace stops at column 0
      {"A\aB", "AB", "", 0x0002},   // the bell shows nothing
      {"AB\r\nC", "AB", "C", 0x0101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    video(0x0003);  // a clean page, cursor home
    teletype(c.text);
    EXPECT_EQ(row_text(0), c.row0);
    EXPECT_EQ(row_text(1), c.row1);
    EXPECT_EQ(cursor_word(), c.cursor);
  }
}

TEST_F(Video, TeletypeWrapsAtTheRowEndAndScrollsAtTheBottom) {
  poke(0, 0, 'T');
  poke(0, 1, 'S');
  poke(0, 24, ' ', 0x1E);  // the cell under the cursor once it wraps: its colour fills the new line
  video(0x0200, 0, 0, 0x184E);  // cursor to column 78, row 24
  teletype("XYZ");
  EXPECT_EQ(row_text(0), "S");                         // the top line left the screen
  EXPECT_EQ(row_text(23), std::string(78, ' ') + "XY");
  EXPECT_EQ(row_text(24), "Z");
  EXPECT_EQ(cell(1, 24) >> 8, 0x1E);
  EXPECT_EQ(cursor_word(), 0x1801);
}

TEST_F(Video, ScrollMovesOnlyTheWindowAndBlanksInTheAttribute) {
  struct Case {
    std::uint8_t function;
    std::uint8_t lines;
    const char* window_rows;  // what column 10..20 of rows 2..5 show afterwards, one letter a row
  };
  const Case cases[] = {
      {0x06, 1, "DEF "},
      {0x06, 3, "F   "},
      {0x06, 0, "    "},  // 0 lines blanks the window
      {0x06, 9, "    "},  // more lines than the window has, too
      {0x07, 2, "  CD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "function " << int{c.function} << " lines " << int{c.lines});
    for (int row = 0; row < 25; ++row)
      for (int column = 0; column < 80; ++column) poke(column, row, static_cast<char>('A' + row));
    // window rows 2..5, columns 10..20, blanks in yellow on blue
    video(static_cast<std::uint16_t>(c.function << 8 | c.lines), 0x1E00, 0x020A, 0x0514);
    for (int row = 0; row < 25; ++row) {
      const bool in_rows = row >= 2 && row <= 5;
      const char inside = in_rows ? c.window_rows[row - 2] : static_cast<char>('A' + row);
      EXPECT_EQ(cell(9, row) & 0xFF, 'A' + row) << "row " << row;
      EXPECT_EQ(cell(21, row) & 0xFF, 'A' + row) << "row " << row;
      EXPECT_EQ(cell(10, row) & 0xFF, inside) << "row " << row;
      EXPECT_EQ(cell(20, row) & 0xFF, inside) << "row " << row;
      EXPECT_EQ(cell(15, row) >> 8, inside == ' ' ? 0x1E : 0x07) << "row " << row;
    }
  }
}

TEST_F(Video, ScrollWindowIsCutToThePage) {
  poke(0, 1, 'B');
  poke(79, 24, 'Z');
  video(0x0601, 0x0700, 0x0000, 0xFFFF);  // the whole screen and beyond, one line up
  EXPECT_EQ(cell(0, 0) & 0xFF, 'B');
  EXPECT_EQ(cell(79, 23) & 0xFF, 'Z');
  EXPECT_EQ(cell(79, 24), 0x0720);
}

TEST_F(Video, ModeSetRecordsTheModeAndClearsTextPages) {
  struct Case {
    std::uint8_t al;          // as passed to 00h
    std::uint8_t mode;        // what 0Fh reports afterwards
    std::uint8_t columns;
    std::uint16_t page_bytes;
    std::uint16_t word_at_b800;  // what the cell poked at B800h holds afterwards
  };
  const Case cases[] = {
      {0x03, 0x03, 80, 0x1000, 0x0720},
      {0x01, 0x01, 40, 0x0800, 0x0720},
      {0x83, 0x03, 80, 0x1000, 0x0758},  // bit 7: keep video memory
      // Graphics: recorded, and its cells in the text memory it leaves unused are blanked; the
      // colour one for 13h, the monochrome one for 06h, whose pixels lie in the colour one and
      // are cleared to black.
      {0x13, 0x13, 40, 0xFA00, 0x0720},
      {0x06, 0x06, 80, 0x4000, 0x0000},
      {0x55, 0x03, 80, 0x1000, 0x0758},  // no such mode: nothing changes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AL " << std::hex << int{c.al});
    video(0x0003);
    poke(5, 5, 'X');
    video(0x0200, 0, 0, 0x0505);
    video(c.al);
    const Registers r = video(0x0F00);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), c.columns);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(bda16(bda::video_page_bytes), c.page_bytes);
    EXPECT_EQ(cell(5, 5), c.word_at_b800);
    EXPECT_EQ(cursor_word(), c.al == 0x55 ? 0x0505 : 0x0000);
  }
}

TEST_F(Video, TextWrittenInAGraphicsModeIsKeptAsCells) {
  struct Case {
    std::uint8_t mode;
    std::uint16_t segment;  // where its cells lie
    int columns;
  };
  for (const Case c : {Case{0x13, 0xB800, 40}, Case{0x12, 0xB800, 80}, Case{0x04, 0xB000, 40}}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int{c.mode});
    video(c.mode);
    teletype(std::string(static_cast<std::size_t>(c.columns), '-') + "ab");  // wraps after a row
    auto at = [&](int column, int row) {
      return m.memory().read8(c.segment, static_cast<std::uint16_t>((row * c.columns + column) * 2));
    };
    EXPECT_EQ(at(0, 0), '-');
    EXPECT_EQ(at(0, 1), 'a');
    EXPECT_EQ(at(1, 1), 'b');
    EXPECT_EQ(cursor_word(), 0x0102);
    video(0x0601, 0x0700, 0x0000, 0xFFFF);  // scrolling moves them too
    EXPECT_EQ(at(0, 0), 'a');
  }
}

TEST_F(Video, FortyColumnModeLaysRowsOutAtFortyCells) {
  video(0x0001);
  teletype("0123456789012345678901234567890123456789ab");
  EXPECT_EQ(row_text(0, 0, 40), "0123456789012345678901234567890123456789");
  EXPECT_EQ(row_text(1, 0, 40), "ab");
}

TEST_F(Video, RepeatedWritesRunOnAcrossRowsAndLeaveTheCursor) {
  poke(79, 0, '.', 0x5A);
  video(0x0200, 0, 0, 0x004E);             // cursor to column 78, row 0
  video(0x092A, 0x004E, 4);                // 09h: '*' in yellow on red, 4 times
  EXPECT_EQ(cell(78, 0), 0x4E2A);
  EXPECT_EQ(cell(79, 0), 0x4E2A);
  EXPECT_EQ(cell(0, 1), 0x4E2A);
  EXPECT_EQ(cell(1, 1), 0x4E2A);
  EXPECT_EQ(cell(2, 1), 0x0720);
  EXPECT_EQ(cursor_word(), 0x004E);
  video(0x0A2B, 0x0000, 2);                // 0Ah: '+' keeping each cell's attribute
  EXPECT_EQ(cell(78, 0), 0x4E2B);
  EXPECT_EQ(cell(0, 1), 0x4E2A);
  const Registers r = video(0x0800);       // 08h reads the cell at the cursor
  EXPECT_EQ(r.ax(), 0x4E2B);
}

TEST_F(Video, CursorsArePerPageAndTheActivePageTakesTeletype) {
  video(0x0200, 0x0100, 0, 0x0C05);        // page 1: row 12, column 5
  Registers r = video(0x0300, 0x0100);
  EXPECT_EQ(r.dx(), 0x0C05);
  EXPECT_EQ(r.cx(), 0x0607);               // the underline of a colour text mode
  EXPECT_EQ(video(0x0300, 0x0000).dx(), 0x0000);

  video(0x0501);                           // show page 1
  EXPECT_EQ(bda8(bda::active_page), 1);
  EXPECT_EQ(bda16(bda::video_page_offset), 0x1000);
  EXPECT_EQ(video(0x0F00).bh(), 1);
  teletype("P1");
  EXPECT_EQ(row_text(12, 0x1000), "     P1");
  EXPECT_EQ(row_text(12, 0x0000), "");

  const machine::BiosScreen screen = machine::bios_screen(m.memory());
  EXPECT_EQ(screen.start, (FarAddress{0xB800, 0x1000}));
  EXPECT_EQ(screen.cursor_column, 7);
  EXPECT_EQ(screen.cursor_row, 12);
  EXPECT_TRUE(screen.cursor_visible);
  video(0x0100, 0, 0x2000);                // 01h: start line with bit 5 hides the cursor
  EXPECT_EQ(bda16(bda::cursor_shape), 0x2000);
  EXPECT_FALSE(machine::bios_screen(m.memory()).cursor_visible);
}

TEST_F(Video, WriteStringUsesItsAttributesAndMovesTheCursorWhenAsked) {
  struct Case {
    std::uint8_t al;
    std::vector<std::uint8_t> string;
    std::uint16_t length;
    std::uint16_t first, second;  // the cells at (4,3) and (5,3)
    std::uint16_t cursor;         // afterwards
  };
  const Case cases[] = {
      {0x00, {'H', 'i'}, 2, 0x1E48, 0x1E69, 0x0000},
      {0x01, {'H', 'i'}, 2, 0x1E48, 0x1E69, 0x0306},
      {0x03, {'H', 0x4F, 'i', 0x2F}, 2, 0x4F48, 0x2F69, 0x0306},
      {0x01, {'A', '\r', '\n', 'B'}, 4, 0x1E41, 0x0720, 0x0401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AL " << int{c.al});
    video(0x0003);
    place(string_offset, c.string);
    Registers r = with_ax(static_cast<std::uint16_t>(0x1300 | c.al));
    r.set_bx(0x001E);     // page 0, yellow on blue
    r.set_cx(c.length);
    r.set_dx(0x0304);     // row 3, column 4
    r.set_bp(string_offset);
    call_bios(0x10, r);
    EXPECT_EQ(cell(4, 3), c.first);
    EXPECT_EQ(cell(5, 3), c.second);
    EXPECT_EQ(cursor_word(), c.cursor);
  }
  EXPECT_EQ(cell(0, 4), 0x1E42);  // the last case went on at the start of the next row
}

TEST_F(Video, UnknownFunctionLeavesRegistersAlone) {
  const Registers r = video(0x7712, 0x3456, 0x789A, 0xBCDE);
  EXPECT_EQ(r.ax(), 0x7712);
  EXPECT_EQ(r.bx(), 0x3456);
  EXPECT_EQ(r.cx(), 0x789A);
  EXPECT_EQ(r.dx(), 0xBCDE);
}

}  // namespace
}  // namespace bios_test
