// int 10h: the video services, on the text page described by the BIOS data area, and in the
// graphics modes on the card's pixels.
#include "machine/bios/graphics_drawing.h"
#include "machine/bios/services.h"
#include "machine/bios/text_screen.h"
#include "machine/video_card.h"

namespace machine::bios {

namespace {

// What a video function works on: the data area and video memory, and the card.
struct Video {
  platform::Memory& memory;
  VideoCard& card;
  TextScreen screen() { return TextScreen(memory, &card); }
};
using VideoFunction = TrapResult (*)(Video& video, Registers& regs);

constexpr std::uint8_t string_moves_cursor = 1u << 0;     // in AL of 13h
constexpr std::uint8_t string_has_attributes = 1u << 1;   // in AL of 13h: character, attribute pairs

TrapResult set_mode(Video& video, Registers& regs) {
  video.screen().set_mode(regs.al() & ~mode_keep_memory_bit, (regs.al() & mode_keep_memory_bit) == 0);
  return TrapResult::done;
}

TrapResult set_cursor_shape(Video& video, Registers& regs) {
  video.screen().set_cursor_shape(regs.cx());
  return TrapResult::done;
}

TrapResult set_cursor_position(Video& video, Registers& regs) {
  video.screen().set_cursor(regs.bh(), {regs.dl(), regs.dh()});
  return TrapResult::done;
}

TrapResult get_cursor(Video& video, Registers& regs) {
  const TextScreen screen = video.screen();
  const CellPosition at = screen.cursor(regs.bh());
  regs.set_dx(static_cast<std::uint16_t>(at.column | (at.row << 8)));
  regs.set_cx(screen.cursor_shape());
  return TrapResult::done;
}

TrapResult select_page(Video& video, Registers& regs) {
  video.screen().set_active_page(regs.al());
  return TrapResult::done;
}

TextWindow window_of(const Registers& regs) { return {regs.ch(), regs.cl(), regs.dh(), regs.dl()}; }

TrapResult scroll_up(Video& video, Registers& regs) {
  TextScreen screen = video.screen();
  screen.scroll_up(screen.active_page(), window_of(regs), regs.al(), regs.bh());
  return TrapResult::done;
}

TrapResult scroll_down(Video& video, Registers& regs) {
  TextScreen screen = video.screen();
  screen.scroll_down(screen.active_page(), window_of(regs), regs.al(), regs.bh());
  return TrapResult::done;
}

TrapResult read_cell(Video& video, Registers& regs) {
  const TextScreen screen = video.screen();
  regs.set_ax(screen.read_cell(regs.bh(), screen.cursor(regs.bh())));
  return TrapResult::done;
}

// 09h and 0Ah write CX copies from the cursor on, row after row, and leave the cursor where it was.
void write_repeated(Video& video, const Registers& regs, std::optional<std::uint8_t> attribute) {
  TextScreen screen = video.screen();
  const std::uint8_t page = regs.bh();
  const CellPosition at = screen.cursor(page);
  const int columns = screen.columns();
  const int cells = columns * screen.rows();
  const int first = at.row * columns + at.column;
  for (int i = first; i < first + regs.cx() && i < cells; ++i) {
    const CellPosition cell{static_cast<std::uint8_t>(i % columns), static_cast<std::uint8_t>(i / columns)};
    screen.write_cell(page, cell, regs.al(), attribute);
  }
}

TrapResult write_char_and_attribute(Video& video, Registers& regs) {
  write_repeated(video, regs, regs.bl());
  return TrapResult::done;
}

// In the graphics modes there is no attribute to keep: BL is the colour.
std::optional<std::uint8_t> graphics_colour(Video& video, const Registers& regs) {
  if (video.screen().text_mode()) return std::nullopt;
  return regs.bl();
}

TrapResult write_char(Video& video, Registers& regs) {
  write_repeated(video, regs, graphics_colour(video, regs));
  return TrapResult::done;
}

TrapResult teletype(Video& video, Registers& regs) {
  // Teletype output goes to the page on show, whatever BH holds, as PC BIOSes do.
  TextScreen screen = video.screen();
  screen.teletype(screen.active_page(), regs.al(), graphics_colour(video, regs));
  return TrapResult::done;
}

GraphicsDrawing drawing(Video& video) {
  return GraphicsDrawing(video.memory, video.card, video.screen().mode_number());
}

TrapResult write_pixel(Video& video, Registers& regs) {
  drawing(video).put_pixel(regs.cx(), regs.dx(), regs.al());
  return TrapResult::done;
}

TrapResult read_pixel(Video& video, Registers& regs) {
  regs.set_al(drawing(video).pixel(regs.cx(), regs.dx()));
  return TrapResult::done;
}

// 0Bh: BH 0 sets the background (border in text modes), BH 1 the palette of mode 04h.
TrapResult set_cga_palette(Video& video, Registers& regs) {
  std::uint8_t select = video.card.cga_colour_select();
  if (regs.bh() == 0)
    select = static_cast<std::uint8_t>((select & 0xE0) | (regs.bl() & 0x1F));
  else
    select = static_cast<std::uint8_t>((select & ~0x20) | ((regs.bl() & 1) << 5));
  video.card.set_cga_colour_select(select);
  return TrapResult::done;
}

// 10h: the attribute palette and the DAC.
TrapResult palette(Video& video, Registers& regs) {
  VideoCard& card = video.card;
  switch (regs.al()) {
    case 0x00:
      card.set_attribute_palette(regs.bl(), regs.bh());
      break;
    case 0x02:  // 16 palette registers and the overscan from ES:DX
      for (std::uint8_t i = 0; i < 17; ++i)
        card.set_attribute_palette(i == 16 ? 0x11 : i, video.memory.read8(regs.es, static_cast<std::uint16_t>(regs.dx() + i)));
      break;
    case 0x10:
      card.set_dac(regs.bl(), regs.dh(), regs.ch(), regs.cl());
      break;
    case 0x12:  // CX entries from BX on, three bytes each at ES:DX
      for (std::uint16_t i = 0; i < regs.cx(); ++i) {
        const auto at = static_cast<std::uint16_t>(regs.dx() + i * 3);
        card.set_dac(static_cast<std::uint8_t>(regs.bx() + i), video.memory.read8(regs.es, at),
                     video.memory.read8(regs.es, static_cast<std::uint16_t>(at + 1)),
                     video.memory.read8(regs.es, static_cast<std::uint16_t>(at + 2)));
      }
      break;
    case 0x15: {
      const Rgb c = card.dac_colour(regs.bl());
      regs.set_dh(c.r >> 2);
      regs.set_ch(c.g >> 2);
      regs.set_cl(c.b >> 2);
      break;
    }
    case 0x17:
      for (std::uint16_t i = 0; i < regs.cx(); ++i) {
        const Rgb c = card.dac_colour(static_cast<std::uint8_t>(regs.bx() + i));
        const auto at = static_cast<std::uint16_t>(regs.dx() + i * 3);
        video.memory.write8(regs.es, at, c.r >> 2);
        video.memory.write8(regs.es, static_cast<std::uint16_t>(at + 1), c.g >> 2);
        video.memory.write8(regs.es, static_cast<std::uint16_t>(at + 2), c.b >> 2);
      }
      break;
    default:
      break;
  }
  return TrapResult::done;
}

// 12h BL=10h: the EGA's configuration, which programs ask to learn that one is there.
TrapResult alternate_select(Video&, Registers& regs) {
  if (regs.bl() == 0x10) {
    regs.set_bh(0x00);  // colour
    regs.set_bl(0x03);  // 256 KiB
    regs.set_cx(0x0009);
  }
  return TrapResult::done;
}

// 1Ah AL=00h: the display combination, a VGA with a colour display.
TrapResult display_combination(Video&, Registers& regs) {
  if (regs.al() == 0x00) {
    regs.set_al(0x1A);
    regs.set_bx(0x0008);
  }
  return TrapResult::done;
}

TrapResult get_mode(Video& video, Registers& regs) {
  const TextScreen screen = video.screen();
  regs.set_al(screen.mode_number());
  regs.set_ah(screen.columns());
  regs.set_bh(screen.active_page());
  return TrapResult::done;
}

TrapResult write_string(Video& video, Registers& regs) {
  TextScreen screen = video.screen();
  const std::uint8_t page = regs.bh();
  const CellPosition saved = screen.cursor(page);
  const bool pairs = (regs.al() & string_has_attributes) != 0;
  screen.set_cursor(page, {regs.dl(), regs.dh()});
  std::uint16_t offset = regs.bp();
  for (std::uint16_t i = 0; i < regs.cx(); ++i) {
    const std::uint8_t character = video.memory.read8(regs.es, offset++);
    std::uint8_t attribute = regs.bl();
    if (pairs) attribute = video.memory.read8(regs.es, offset++);
    screen.teletype(page, character, attribute);
  }
  if ((regs.al() & string_moves_cursor) == 0) screen.set_cursor(page, saved);
  return TrapResult::done;
}

constexpr std::array<VideoFunction, 256> video_functions = [] {
  std::array<VideoFunction, 256> table{};
  table[0x00] = set_mode;
  table[0x01] = set_cursor_shape;
  table[0x02] = set_cursor_position;
  table[0x03] = get_cursor;
  table[0x05] = select_page;
  table[0x06] = scroll_up;
  table[0x07] = scroll_down;
  table[0x08] = read_cell;
  table[0x09] = write_char_and_attribute;
  table[0x0A] = write_char;
  table[0x0B] = set_cga_palette;
  table[0x0C] = write_pixel;
  table[0x0D] = read_pixel;
  table[0x0E] = teletype;
  table[0x0F] = get_mode;
  table[0x10] = palette;
  table[0x12] = alternate_select;
  table[0x13] = write_string;
  table[0x1A] = display_combination;
  return table;
}();

}  // namespace

TrapResult video_service(platform::Memory& memory, VideoCard& card, Registers& regs) {
  const VideoFunction function = video_functions[regs.ah()];
  Video video{memory, card};
  return function ? function(video, regs) : TrapResult::done;
}

}  // namespace machine::bios
