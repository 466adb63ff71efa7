/*
 * Models the display adapter's registers, its four memory planes and its palette as a guest
 * program sees them. set_mode brings the registers to a known state, and the ports then change
 * them through index and data pairs, so the last index written decides what a data access touches.
 * A memory read through load fills the latches, and store mixes those into later writes, which
 * makes the order of guest reads and writes matter. Colours pass from the attribute registers
 * through the DAC mask to the DAC, and are widened to eight bits on the way out.
 */
#include "machine/video_card.h"

#include <algorithm>

#include "machine/clock.h"

namespace machine {

namespace {

// Graphics controller registers.
constexpr std::uint8_t gc_set_reset = 0;
constexpr std::uint8_t gc_enable_set_reset = 1;
constexpr std::uint8_t gc_colour_compare = 2;
constexpr std::uint8_t gc_data_rotate = 3;
constexpr std::uint8_t gc_read_map = 4;
constexpr std::uint8_t gc_mode = 5;
constexpr std::uint8_t gc_colour_dont_care = 7;
constexpr std::uint8_t gc_bit_mask = 8;
constexpr std::uint8_t sequencer_map_mask = 2;

// The EGA's 64 colours, rgbRGB: the capital bits give two thirds of a gun, the small ones a third.
constexpr std::uint8_t ega_component(unsigned colour, unsigned high_bit, unsigned low_bit) {
  // Both bits together give 63, the full gun. Colour 0x14 has bits 2 and 4 set, so red is 42,
  // green 21 and blue 0: brown.
  return static_cast<std::uint8_t>(((colour >> high_bit) & 1) * 42 + ((colour >> low_bit) & 1) * 21);
}

// The attribute palette the BIOS sets: the 16 colours, brown (6) made from dark yellow.
constexpr std::array<std::uint8_t, 16> default_attribute_palette = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

std::uint8_t widen(std::uint8_t six_bits) {
  six_bits &= 0x3F;
  // The top two bits are repeated at the bottom so that the range stays full: 63 becomes 255, 42
  // becomes 170 and 0 stays 0.
  return static_cast<std::uint8_t>((six_bits << 2) | (six_bits >> 4));
}

}  // namespace

VideoCard::VideoCard(const Clock& clock, std::function<void(bool planar)> map_window)
    : clock_(clock), map_window_(std::move(map_window)) {
  set_mode(PixelLayout::text, true);
}

void VideoCard::set_mode(PixelLayout layout, bool clear) {
  const bool was_planar = layout_ == PixelLayout::planar;
  layout_ = layout;
  // The callback hears only of a change to or from the planar layout, and may be empty.
  if (was_planar != (layout == PixelLayout::planar) && map_window_) map_window_(layout == PixelLayout::planar);
  if (clear)
    for (auto& p : planes_) p.fill(0);
  graphics_regs_.fill(0);
  // These non-zero defaults let a plain write reach every bit of all four planes. With a bit mask
  // of 0, write mode 0 would only put the latches back.
  graphics_regs_[gc_colour_dont_care] = 0x0F;
  graphics_regs_[gc_bit_mask] = 0xFF;
  sequencer_regs_.fill(0);
  sequencer_regs_[sequencer_map_mask] = 0x0F;
  attribute_regs_.fill(0);
  std::copy(default_attribute_palette.begin(), default_attribute_palette.end(), attribute_regs_.begin());
  attribute_regs_[attribute_mode_control] = layout == PixelLayout::text ? 0x0C : 0x01;
  attribute_regs_[0x12] = 0x0F;  // every plane shown
  attribute_expects_index_ = true;
  cga_colour_select_ = layout == PixelLayout::cga_1bit ? 0x0F : 0x30;
  dac_mask_ = 0xFF;
  // DAC entry n holds EGA colour n, so a value in an attribute palette register is directly the
  // number of its DAC entry. Layouts other than linear_byte leave entries 64 to 255 as they were.
  for (unsigned i = 0; i < 64; ++i)
    set_dac(static_cast<std::uint8_t>(i), ega_component(i, 2, 5), ega_component(i, 1, 4), ega_component(i, 0, 3));
  if (layout != PixelLayout::linear_byte) return;
  // The 256-colour mode's palette: the 16 colours, a grey ramp, then hues at three brightnesses
  // and three saturations, and black.
  for (unsigned i = 0; i < 16; ++i) {
    // Goes through the attribute palette, so entry 6 becomes brown (42, 21, 0) instead of the dark
    // yellow (42, 42, 0) that the loop above stored.
    const unsigned ega = default_attribute_palette[i];
    set_dac(static_cast<std::uint8_t>(i), ega_component(ega, 2, 5), ega_component(ega, 1, 4), ega_component(ega, 0, 3));
  }
  for (unsigned i = 0; i < 16; ++i) {
    const auto grey = static_cast<std::uint8_t>(i * 63 / 15);
    set_dac(static_cast<std::uint8_t>(16 + i), grey, grey, grey);
  }
  // 3 brightnesses x 3 saturations x 24 hues make 216 entries, 32 to 247; the last loop blackens
  // the remaining 8.
  unsigned index = 32;
  for (unsigned bright : {63u, 28u, 16u})
    for (unsigned pale : {0u, bright / 2, bright * 3 / 4})
      for (unsigned hue = 0; hue < 24; ++hue) {
        // Around the wheel: red, yellow, green, cyan, blue, magenta, four steps between each.
        const unsigned sector = hue / 4;
        const unsigned step = hue % 4;
        // One gun rises from pale towards bright while another falls. With bright 63 and pale 0,
        // step 1 gives up 15 and down 48, so hue 1 is (63, 15, 0) and hue 5 is (48, 63, 0).
        const unsigned up = pale + (bright - pale) * step / 4;
        const unsigned down = bright - (bright - pale) * step / 4;
        unsigned r = pale, g = pale, b = pale;
        switch (sector) {
          case 0: r = bright; g = up; break;
          case 1: r = down; g = bright; break;
          case 2: g = bright; b = up; break;
          case 3: g = down; b = bright; break;
          case 4: b = bright; r = up; break;
          default: b = down; r = bright; break;
        }
        if (index < 248)
          set_dac(static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                  static_cast<std::uint8_t>(b));
        ++index;
      }
  for (unsigned i = 248; i < 256; ++i) set_dac(static_cast<std::uint8_t>(i), 0, 0, 0);
}

bool VideoCard::in_vertical_retrace() {
  const std::uint64_t now = clock_.now_ns();
  // The clock can stand still between polls, so each further poll at the same reading counts as a
  // little later. Without that, a guest loop waiting for the retrace to change could see the same
  // answer for as long as the clock stood.
  if (now != status_clock_ns_) {
    status_clock_ns_ = now;
    status_polls_ = 0;
  }
  // A read of the port and the test around it: a few instructions of machine time.
  const std::uint64_t at = now + status_polls_++ * 4 * Clock::instruction_ns;
  // The retrace is the last retrace_ns of each frame.
  return at % frame_ns >= frame_ns - retrace_ns;
}

std::uint8_t VideoCard::port_in(std::uint16_t port) {
  switch (port) {
    case colour_status_port:
    case mono_status_port: {
      // Reading the status port makes the next attribute port write an index, which is how
      // programs get that port into a known state.
      attribute_expects_index_ = true;
      // Has to come before the result is built, since it also counts the poll. Outside the
      // retrace, the first poll at a new time returns 1 and the second 0.
      const bool retrace = in_vertical_retrace();
      // Bit 0: the display is not drawing (blanking); it flips between polls outside the retrace.
      return static_cast<std::uint8_t>((retrace ? 0x09 : (status_polls_ & 1)));
    }
    case attribute_port:
      return attribute_index_;
    case attribute_port + 1:
      return attribute_regs_[attribute_index_ & 0x1F];
    case sequencer_index_port:
      return sequencer_index_;
    case sequencer_index_port + 1:
      return sequencer_regs_[sequencer_index_ & 7];
    case dac_mask_port:
      return dac_mask_;
    case dac_read_index_port:
      return dac_reading_ ? 0x03 : 0x00;
    case dac_write_index_port:
      return dac_write_index_;
    case dac_data_port: {
      // Three reads return red, green and blue, then the index moves on. Reads and writes share
      // the component counter, which is why setting either index restarts it at red.
      const std::uint8_t value = dac_[dac_read_index_ * 3u + dac_component_];
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_read_index_;
      }
      return value;
    }
    case graphics_index_port:
      return graphics_index_;
    case graphics_index_port + 1:
      return graphics_regs_[graphics_index_ & 0x0F];
    case cga_colour_select_port:
      return cga_colour_select_;
    default:
      return 0xFF;
  }
}

void VideoCard::port_out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case attribute_port:
      // One port takes index and data in turn: writing 0x10 and then 0x01 sets register 0x10 to 1.
      // The index keeps six bits, but only the low five select a register.
      if (attribute_expects_index_)
        attribute_index_ = value & 0x3F;
      else
        attribute_regs_[attribute_index_ & 0x1F] = value;
      attribute_expects_index_ = !attribute_expects_index_;
      return;
    case sequencer_index_port:
      sequencer_index_ = value;
      return;
    case sequencer_index_port + 1:
      sequencer_regs_[sequencer_index_ & 7] = value;
      return;
    case dac_mask_port:
      dac_mask_ = value;
      return;
    case dac_read_index_port:
      dac_read_index_ = value;
      dac_component_ = 0;
      dac_reading_ = true;
      return;
    case dac_write_index_port:
      dac_write_index_ = value;
      dac_component_ = 0;
      dac_reading_ = false;
      return;
    case dac_data_port:
      // With write index 5, three writes fill bytes 15, 16 and 17, and a fourth starts entry 6.
      dac_[dac_write_index_ * 3u + dac_component_] = value & 0x3F;
      if (++dac_component_ == 3) {
        dac_component_ = 0;
        ++dac_write_index_;
      }
      return;
    case graphics_index_port:
      graphics_index_ = value;
      return;
    case graphics_index_port + 1:
      graphics_regs_[graphics_index_ & 0x0F] = value;
      return;
    case cga_colour_select_port:
      cga_colour_select_ = value;
      return;
    default:
      return;
  }
}

std::uint8_t VideoCard::load(std::uint32_t offset) {
  // Wraps the offset into the plane, which relies on plane_bytes being a power of two.
  offset &= plane_bytes - 1;
  // All four latches fill in either read mode, even when the guest gets a single plane back,
  // because store needs them all.
  for (unsigned p = 0; p < 4; ++p) latches_[p] = planes_[p][offset];
  if ((graphics_regs_[gc_mode] & 0x08) == 0) return latches_[graphics_regs_[gc_read_map] & 3];
  // Read mode 1: a bit for each pixel whose colour matches the compare colour, in the planes
  // that count.
  std::uint8_t matches = 0xFF;
  const std::uint8_t care = graphics_regs_[gc_colour_dont_care];
  const std::uint8_t compare = graphics_regs_[gc_colour_compare];
  for (unsigned p = 0; p < 4; ++p) {
    if ((care >> p & 1) == 0) continue;
    // The wanted bit is spread over eight pixels, so the XOR leaves 0 where they match. Wanting 1
    // with a latch of 0xF0 keeps the left four pixels. With no plane that counts, every pixel
    // matches.
    const std::uint8_t want = (compare >> p & 1) ? 0xFF : 0x00;
    matches &= static_cast<std::uint8_t>(~(latches_[p] ^ want));
  }
  return matches;
}

// The logical function with the latch, then the bit mask: the bits it leaves out keep the latch.
std::uint8_t VideoCard::combine(unsigned p, std::uint8_t data) const {
  const std::uint8_t latch = latches_[p];
  switch ((graphics_regs_[gc_data_rotate] >> 3) & 3) {
    case 1: data &= latch; break;
    case 2: data |= latch; break;
    case 3: data ^= latch; break;
    default: break;
  }
  const std::uint8_t mask = graphics_regs_[gc_bit_mask];
  // Mask 0x0F, data 0xFF and latch 0xA0 give 0xAF.
  return static_cast<std::uint8_t>((data & mask) | (latch & ~mask));
}

// The latches come from the last load, whatever its offset. A guest that wants to keep part of a
// byte must read that byte first.
void VideoCard::store(std::uint32_t offset, std::uint8_t value) {
  offset &= plane_bytes - 1;
  const unsigned rotate = graphics_regs_[gc_data_rotate] & 7;
  // Rotates right: 0x81 by 1 gives 0xC0. The & 7 turns the left shift into 0 when there is no
  // rotation.
  const auto rotated = static_cast<std::uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
  const std::uint8_t set_reset = graphics_regs_[gc_set_reset];
  const std::uint8_t enable = graphics_regs_[gc_enable_set_reset];
  const std::uint8_t map_mask = sequencer_regs_[sequencer_map_mask];
  for (unsigned p = 0; p < 4; ++p) {
    // A plane outside the map mask keeps its byte in every write mode.
    if ((map_mask >> p & 1) == 0) continue;
    const std::uint8_t fill = (set_reset >> p & 1) ? 0xFF : 0x00;
    std::uint8_t result = 0;
    switch (graphics_regs_[gc_mode] & 3) {
      case 0:
        result = combine(p, (enable >> p & 1) ? fill : rotated);
        break;
      case 1:  // the latches as they were read: copies of whole bytes
        // Rotation, logical function and bit mask play no part, so one read and one write copy
        // four planes.
        result = latches_[p];
        break;
      case 2:
        // The low four bits of the value are a colour, one bit for each plane: 0x05 sets the
        // unmasked pixels in planes 0 and 2 and clears them in 1 and 3, if no logical function is
        // selected.
        result = combine(p, (value >> p & 1) ? 0xFF : 0x00);
        break;
      default: {  // 3: the rotated byte ANDed with the bit mask masks the set/reset colour
        const auto mask = static_cast<std::uint8_t>(rotated & graphics_regs_[gc_bit_mask]);
        // Does not go through combine, so the logical function has no effect in this mode.
        result = static_cast<std::uint8_t>((fill & mask) | (latches_[p] & ~mask));
        break;
      }
    }
    planes_[p][offset] = result;
  }
}

Rgb VideoCard::dac_colour(std::uint8_t index) const {
  // Applied before the lookup, so a mask of 0 shows entry 0 for every index.
  index &= dac_mask_;
  return {widen(dac_[index * 3u]), widen(dac_[index * 3u + 1]), widen(dac_[index * 3u + 2])};
}

Rgb VideoCard::attribute_colour(std::uint8_t index) const {
  // With the default palette, index 6 gives DAC entry 0x14, and the colour comes out as (170, 85,
  // 0).
  return dac_colour(static_cast<std::uint8_t>(attribute_regs_[index & 0x0F] & 0x3F));
}

void VideoCard::set_attribute_palette(std::uint8_t index, std::uint8_t value) {
  // Leaves the port's index and its index-or-data turn alone, so a guest's port sequence in
  // progress is not disturbed.
  attribute_regs_[index & 0x1F] = value;
}

void VideoCard::set_dac(std::uint8_t index, std::uint8_t r6, std::uint8_t g6, std::uint8_t b6) {
  dac_[index * 3u] = r6 & 0x3F;
  dac_[index * 3u + 1] = g6 & 0x3F;
  dac_[index * 3u + 2] = b6 & 0x3F;
}

}  // namespace machine
