// The graphics modes as programs drive them: pixels stored by guest code (through the planar
// window, in plain memory for CGA and 256 colours), the card's registers set with IN and OUT, the
// BIOS's characters drawn in pixels, and the picture rendered into a frame.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bios_machine.h"
#include "machine/bios/pc_font.h"
#include "machine/bios/screen_frame.h"
#include "machine/video_card.h"

namespace bios_test {
namespace {

using machine::bios::Frame;
using machine::bios::FramePhase;

class Graphics : public ::testing::Test, public BiosMachine {
 public:
  void set_mode(std::uint8_t mode) { call_bios(0x10, with_ax(mode)); }

  Frame frame(FramePhase phase = {}) {
    Frame f;
    machine::bios::render_frame(m.memory(), m.video(), phase, f);
    return f;
  }

  // Pixels of a line as the hex digits of the 16 colours they show ('?' for any other colour).
  std::string colours(const Frame& f, unsigned y, unsigned x, unsigned count) {
    std::map<std::uint32_t, char> index;
    for (int i = 15; i >= 0; --i)
      index[machine::bios::frame_colour(m.video().attribute_colour(static_cast<std::uint8_t>(i)))] = "0123456789ABCDEF"[i];
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
      const auto found = index.find(f.at(x + i, y));
      out.push_back(found == index.end() ? '?' : found->second);
    }
    return out;
  }
};

TEST_F(Graphics, PlanarWritesGoThroughEachWriteModeAndReadMode) {
  set_mode(0x12);
  const Registers r = run_code({
      0xB8, 0x00, 0xA0,                     // mov ax,0A000h
      0x8E, 0xC0,                           // mov es,ax
      0xBA, 0xCE, 0x03,                     // mov dx,3CEh
      // write mode 0, set/reset colour 5 on every plane, bit mask F0h: byte 0 = pixels 5555 0000
      0xB8, 0x01, 0x0F,                     // mov ax,0F01h
      0xEF,                                 // out dx,ax
      0xB8, 0x00, 0x05,                     // mov ax,0500h
      0xEF,                                 // out dx,ax
      0xB8, 0x08, 0xF0,                     // mov ax,0F008h
      0xEF,                                 // out dx,ax
      0x26, 0xA0, 0x00, 0x00,               // mov al,[es:0]
      0x26, 0xC6, 0x06, 0x00, 0x00, 0xFF,   // mov byte [es:0],0FFh
      // write mode 0 through the map mask, plane 1 only: byte 1 = AAh in colour 2
      0xB8, 0x01, 0x00,                     // mov ax,0001h
      0xEF,                                 // out dx,ax
      0xB8, 0x08, 0xFF,                     // mov ax,0FF08h
      0xEF,                                 // out dx,ax
      0xBA, 0xC4, 0x03,                     // mov dx,3C4h
      0xB8, 0x02, 0x02,                     // mov ax,0202h
      0xEF,                                 // out dx,ax
      0x26, 0xC6, 0x06, 0x01, 0x00, 0xAA,   // mov byte [es:1],0AAh
      0xB8, 0x02, 0x0F,                     // mov ax,0F02h
      0xEF,                                 // out dx,ax
      0xBA, 0xCE, 0x03,                     // mov dx,3CEh
      // write mode 2, XOR with the latches: colour 0Ch at mask 81h, then at 80h: pixel 7 stays
      0xB8, 0x05, 0x02,                     // mov ax,0205h
      0xEF,                                 // out dx,ax
      0xB8, 0x03, 0x18,                     // mov ax,1803h
      0xEF,                                 // out dx,ax
      0xB8, 0x08, 0x81,                     // mov ax,8108h
      0xEF,                                 // out dx,ax
      0x26, 0xA0, 0x02, 0x00,               // mov al,[es:2]
      0x26, 0xC6, 0x06, 0x02, 0x00, 0x0C,   // mov byte [es:2],0Ch
      0xB8, 0x08, 0x80,                     // mov ax,8008h
      0xEF,                                 // out dx,ax
      0x26, 0xA0, 0x02, 0x00,               // mov al,[es:2]
      0x26, 0xC6, 0x06, 0x02, 0x00, 0x0C,   // mov byte [es:2],0Ch
      0xB8, 0x03, 0x00,                     // mov ax,0003h
      0xEF,                                 // out dx,ax
      // write mode 1: byte 0 copied to byte 3 through the latches
      0xB8, 0x05, 0x01,                     // mov ax,0105h
      0xEF,                                 // out dx,ax
      0x26, 0xA0, 0x00, 0x00,               // mov al,[es:0]
      0x26, 0xA2, 0x03, 0x00,               // mov [es:3],al
      // read mode 1, compare colour 5: the pixels of byte 0 that have it
      0xB8, 0x05, 0x08,                     // mov ax,0805h
      0xEF,                                 // out dx,ax
      0xB8, 0x02, 0x05,                     // mov ax,0502h
      0xEF,                                 // out dx,ax
      0x26, 0x8A, 0x1E, 0x00, 0x00,         // mov bl,[es:0]
      0xB8, 0x05, 0x00,                     // mov ax,0005h
      0xEF,                                 // out dx,ax
  });
  EXPECT_EQ(r.bl(), 0xF0);
  const Frame f = frame();
  ASSERT_EQ(f.width, 640u);
  ASSERT_EQ(f.height, 480u);
  EXPECT_EQ(colours(f, 0, 0, 32), "55550000" "20202020" "0000000C" "55550000");
  EXPECT_EQ(colours(f, 1, 0, 32), std::string(32, '0'));
  // Plain memory under the window is not what the guest wrote.
  EXPECT_EQ(m.memory().read8(0xA0000), 0);
}

TEST_F(Graphics, Mode13ShowsBytesThroughTheDac) {
  set_mode(0x13);
  const Registers r = run_code({
      0xBA, 0xC8, 0x03,                     // mov dx,3C8h
      0xB0, 0x01,                           // mov al,1
      0xEE,                                 // out dx,al
      0x42,                                 // inc dx
      0xB0, 0x3F,                           // mov al,63
      0xEE,                                 // out dx,al
      0xB0, 0x20,                           // mov al,32
      0xEE,                                 // out dx,al
      0xB0, 0x00,                           // mov al,0
      0xEE,                                 // out dx,al
      0xB8, 0x00, 0xA0,                     // mov ax,0A000h
      0x8E, 0xC0,                           // mov es,ax
      0x26, 0xC6, 0x06, 0x00, 0x00, 0x01,   // mov byte [es:0],1
      0x26, 0xC6, 0x06, 0x41, 0x01, 0x01,   // mov byte [es:321],1
      0x26, 0xC6, 0x06, 0x02, 0x00, 0x04,   // mov byte [es:2],4
      0xBA, 0xC7, 0x03,                     // mov dx,3C7h
      0xB0, 0x01,                           // mov al,1
      0xEE,                                 // out dx,al
      0xBA, 0xC9, 0x03,                     // mov dx,3C9h
      0xEC,                                 // in al,dx
      0x88, 0xC3,                           // mov bl,al
      0xEC,                                 // in al,dx
      0x88, 0xC7,                           // mov bh,al
  });
  EXPECT_EQ(r.bx(), 0x203F);  // the entry reads back, red then green
  const Frame f = frame();
  ASSERT_EQ(f.width, 320u);
  ASSERT_EQ(f.height, 200u);
  EXPECT_EQ(f.x_repeat, 2u);
  EXPECT_EQ(f.y_repeat, 2u);
  const std::uint32_t orange = 0xFFFF8200;  // 63, 32, 0 widened
  EXPECT_EQ(f.at(0, 0), orange);
  EXPECT_EQ(f.at(1, 1), orange);
  EXPECT_EQ(f.at(1, 0), 0xFF000000u);
  EXPECT_EQ(f.at(2, 0), 0xFFAA0000u);  // the default palette's red
}

TEST_F(Graphics, Mode04ShowsTwoBitPixelsInBothPalettes) {
  set_mode(0x04);
  run_code({
      0xB8, 0x00, 0xB8,                     // mov ax,0B800h
      0x8E, 0xC0,                           // mov es,ax
      0x26, 0xC6, 0x06, 0x00, 0x00, 0x1B,   // mov byte [es:0],1Bh      line 0: 0 1 2 3
      0x26, 0xC6, 0x06, 0x00, 0x20, 0xE4,   // mov byte [es:2000h],0E4h line 1: 3 2 1 0
  });
  // The BIOS's palette 1 (cyan, magenta, white), bright.
  Frame f = frame();
  EXPECT_EQ(colours(f, 0, 0, 4), "0BDF");
  EXPECT_EQ(colours(f, 1, 0, 4), "FDB0");
  // 0Bh: palette 0 (green, red, brown), then a blue background.
  Registers in = with_ax(0x0B00);
  in.set_bx(0x0100);
  call_bios(0x10, in);
  in.set_bx(0x0001);
  call_bios(0x10, in);
  f = frame();
  EXPECT_EQ(colours(f, 0, 0, 4), "1246");  // BL bit 4 clear: the palette not bright
}

// The pixels of one character cell, as '#' for the colour and '.' for black.
std::string cell_picture(const Frame& f, unsigned column, unsigned row, unsigned height, std::uint32_t ink) {
  std::string out;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < 8; ++x) {
      const std::uint32_t p = f.at(column * 8 + x, row * height + y);
      out.push_back(p == ink ? '#' : p == 0xFF000000u ? '.' : '?');
    }
    out.push_back('\n');
  }
  return out;
}

std::string glyph_picture(std::uint8_t character, unsigned height) {
  std::string out;
  const auto lines = machine::bios::glyph(character, height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < 8; ++x) out.push_back((lines[y] & (0x80 >> x)) ? '#' : '.');
    out.push_back('\n');
  }
  return out;
}

TEST_F(Graphics, TheBiosWritesAndScrollsTextInEveryGraphicsMode) {
  struct Case {
    std::uint8_t mode;
    unsigned height;       // of a character
    std::uint8_t colour;   // BL
    std::uint8_t shown;    // the colour index it shows as
  };
  for (const Case c : {Case{0x04, 8, 3, 15}, Case{0x06, 8, 1, 15}, Case{0x0D, 8, 14, 14}, Case{0x0E, 8, 9, 9},
                       Case{0x10, 14, 12, 12}, Case{0x12, 16, 10, 10}, Case{0x13, 8, 13, 13}}) {
    SCOPED_TRACE(testing::Message() << "mode " << std::hex << int{c.mode});
    set_mode(c.mode);
    // 256 colours go straight to the DAC, the others through the attribute palette.
    const std::uint32_t ink = machine::bios::frame_colour(
        c.mode == 0x13 ? m.video().dac_colour(c.shown) : m.video().attribute_colour(c.shown));
    // Teletype 'A' then a line feed, and 'B' by 09h at column 2 of row 1.
    Registers in = with_ax(0x0E41);
    in.set_bx(c.colour);
    call_bios(0x10, in);
    in.set_ax(0x0E0A);
    call_bios(0x10, in);
    in = with_ax(0x0942);
    in.set_bx(c.colour);
    in.set_cx(1);
    call_bios(0x10, in);
    Frame f = frame();
    EXPECT_EQ(cell_picture(f, 0, 0, c.height, ink), glyph_picture('A', c.height));
    EXPECT_EQ(cell_picture(f, 1, 1, c.height, ink), glyph_picture('B', c.height));
    // 06h scrolls the pixels up a row: 'B' moves to row 0, the opened bottom row is black.
    in = with_ax(0x0601);
    in.set_cx(0x0000);
    in.set_dx(0x1827);
    call_bios(0x10, in);
    f = frame();
    EXPECT_EQ(cell_picture(f, 1, 0, c.height, ink), glyph_picture('B', c.height));
    EXPECT_EQ(cell_picture(f, 0, 0, c.height, ink), glyph_picture(' ', c.height));
    // 0Ch and 0Dh: a pixel written and read back.
    in = with_ax(0x0C00 | c.colour);
    in.set_cx(5);
    in.set_dx(190);
    call_bios(0x10, in);
    in = with_ax(0x0D00);
    in.set_cx(5);
    in.set_dx(190);
    EXPECT_EQ(call_bios(0x10, in).al(), c.mode == 0x06 ? (c.colour & 1) : c.mode == 0x04 ? (c.colour & 3) : c.colour);
  }
}

TEST_F(Graphics, AProgramWaitingForTheRetraceGoesOn) {
  set_mode(0x13);
  run_code({
      0xB9, 0x03, 0x00,                     // mov cx,3             three frames
      0xBA, 0xDA, 0x03,                     // mov dx,3DAh
      0xEC,                                 // frame: in al,dx
      0xA8, 0x08,                           // test al,8
      0x75, 0xFB,                           // jnz frame            out of any retrace
      0xEC,                                 // wait_start: in al,dx
      0xA8, 0x08,                           // test al,8
      0x74, 0xFB,                           // jz wait_start        until the next one
      0xE2, 0xF4,                           // loop frame
  });
}

TEST_F(Graphics, TextModeShowsColoursBlinkAndCursor) {
  // Every attribute once: each foreground on each background, blinking in the second half.
  for (int i = 0; i < 256; ++i)
    m.memory().write16(text_segment, static_cast<std::uint16_t>(i * 2), static_cast<std::uint16_t>((i << 8) | 0xDC));
  call_bios(0x10, [&] { Registers r = with_ax(0x0200); r.set_dx(0x0A05); return r; }());
  const auto expect_cell = [&](const Frame& f, int cell, unsigned fg, unsigned bg) {
    const unsigned x = static_cast<unsigned>(cell % 80) * 8;
    const unsigned y = static_cast<unsigned>(cell / 80) * 16;
    // 0DCh, the lower half block: the top line in the background, the bottom in the foreground.
    EXPECT_EQ(colours(f, y + 1, x, 1)[0], "0123456789ABCDEF"[bg]) << "cell " << cell;
    EXPECT_EQ(colours(f, y + 14, x, 1)[0], "0123456789ABCDEF"[fg]) << "cell " << cell;
  };
  Frame on = frame({.blink_on = true, .cursor_on = true});
  Frame off = frame({.blink_on = false, .cursor_on = false});
  ASSERT_EQ(on.width, 640u);
  ASSERT_EQ(on.height, 400u);
  for (int i = 0; i < 256; ++i) {
    const unsigned fg = i & 15;
    const unsigned bg = (i >> 4) & 7;
    expect_cell(on, i, fg, bg);
    expect_cell(off, i, (i & 0x80) ? bg : fg, bg);
  }
  // The cursor (lines 6-7 of an 8-line cell: 12-15 of 16) at column 5 of row 10, light grey on black.
  EXPECT_EQ(colours(on, 10 * 16 + 13, 5 * 8, 8), "77777777");
  EXPECT_EQ(colours(off, 10 * 16 + 13, 5 * 8, 8), "00000000");
}

}  // namespace
}  // namespace bios_test
