#pragma once
// The video card's registers and its planar memory, as programs of the CGA, EGA and VGA era
// program them through ports 3C0h-3DAh: the attribute controller's palette, the sequencer's map
// mask, the graphics controller (write modes 0-3, read modes 0-1, set/reset, logical function,
// rotate, bit mask, latches), the DAC, and the status port with its vertical retrace.
//
// The planar modes' memory (four planes of 64 KiB) lives here, outside the memory array: while one
// of them is set, the A000h window is a MemoryWindow and every guest access goes through the
// graphics controller. The other modes keep their pixels in plain memory (B800h, or A000h in the
// 256-colour mode), where programs store them directly.
#include <array>
#include <cstdint>
#include <functional>

#include "machine/memory_window.h"

namespace machine {

class Clock;

// How a mode lays out its pixels.
enum class PixelLayout {
  text,
  cga_2bit,    // 04h, 05h: 320x200, four pixels a byte, even lines at B800:0000, odd at B800:2000
  cga_1bit,    // 06h: 640x200, eight pixels a byte, interleaved as above
  planar,      // 0Dh-12h: four planes at A000h, eight pixels a byte of each plane
  linear_byte, // 13h: 320x200, a byte a pixel at A000h
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;  // 0-255
  constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr std::uint16_t attribute_port = 0x3C0;
inline constexpr std::uint16_t sequencer_index_port = 0x3C4;
inline constexpr std::uint16_t dac_mask_port = 0x3C6;
inline constexpr std::uint16_t dac_read_index_port = 0x3C7;
inline constexpr std::uint16_t dac_write_index_port = 0x3C8;
inline constexpr std::uint16_t dac_data_port = 0x3C9;
inline constexpr std::uint16_t graphics_index_port = 0x3CE;
inline constexpr std::uint16_t cga_colour_select_port = 0x3D9;
inline constexpr std::uint16_t colour_status_port = 0x3DA;
inline constexpr std::uint16_t mono_status_port = 0x3BA;

inline constexpr std::uint32_t plane_bytes = 0x10000;
inline constexpr std::uint32_t graphics_window_linear = 0xA0000;

class VideoCard : public MemoryWindow {
 public:
  // `map_window` puts the card's planes under the A000h window (true) or gives it back to plain
  // memory (false); the clock times the retrace.
  VideoCard(const Clock& clock, std::function<void(bool planar)> map_window);

  // The BIOS sets a mode: the layout, the default palettes, the registers as the BIOS leaves them;
  // `clear` blanks the planes.
  void set_mode(PixelLayout layout, bool clear);
  PixelLayout layout() const { return layout_; }

  // The ports, as the guest sees them.
  std::uint8_t port_in(std::uint16_t port);
  void port_out(std::uint16_t port, std::uint8_t value);

  // The window's guest accesses (planar modes).
  std::uint8_t load(std::uint32_t offset) override;
  void store(std::uint32_t offset, std::uint8_t value) override;

  // For the BIOS's own drawing and for showing the picture.
  std::array<std::uint8_t, plane_bytes>& plane(unsigned p) { return planes_[p & 3]; }
  const std::array<std::uint8_t, plane_bytes>& plane(unsigned p) const { return planes_[p & 3]; }
  // A colour index of 0-15 through the attribute palette and the DAC.
  Rgb attribute_colour(std::uint8_t index) const;
  // A DAC entry, its 6-bit components widened to 8 bits.
  Rgb dac_colour(std::uint8_t index) const;
  void set_attribute_palette(std::uint8_t index, std::uint8_t value);
  void set_dac(std::uint8_t index, std::uint8_t r6, std::uint8_t g6, std::uint8_t b6);
  // The CGA colour select register (04h-06h): background or foreground, palette, intensity.
  std::uint8_t cga_colour_select() const { return cga_colour_select_; }
  void set_cga_colour_select(std::uint8_t value) { cga_colour_select_ = value; }
  // Attribute bit 7 blinks (true, the default) or selects bright backgrounds.
  bool blink_enabled() const { return (attribute_regs_[attribute_mode_control] & 0x08) != 0; }
  bool in_vertical_retrace();

  // Frames a second the card scans out, and the share of each frame spent in vertical retrace.
  static constexpr std::uint64_t frame_ns = 14'285'714;  // 70 Hz
  static constexpr std::uint64_t retrace_ns = 1'000'000;

 private:
  static constexpr std::uint8_t attribute_mode_control = 0x10;
  std::uint8_t combine(unsigned p, std::uint8_t data) const;

  const Clock& clock_;
  std::function<void(bool)> map_window_;
  PixelLayout layout_ = PixelLayout::text;
  std::array<std::array<std::uint8_t, plane_bytes>, 4> planes_{};
  std::array<std::uint8_t, 4> latches_{};
  std::uint8_t sequencer_index_ = 0;
  std::array<std::uint8_t, 8> sequencer_regs_{};
  std::uint8_t graphics_index_ = 0;
  std::array<std::uint8_t, 16> graphics_regs_{};
  bool attribute_expects_index_ = true;
  std::uint8_t attribute_index_ = 0;
  std::array<std::uint8_t, 0x20> attribute_regs_{};
  std::array<std::uint8_t, 256 * 3> dac_{};
  std::uint8_t dac_write_index_ = 0;
  std::uint8_t dac_read_index_ = 0;
  unsigned dac_component_ = 0;
  bool dac_reading_ = false;
  std::uint8_t dac_mask_ = 0xFF;
  std::uint8_t cga_colour_select_ = 0;
  // Reads of the status port within one reading of the clock: a program polling it inside one
  // slice sees time go on, so a wait for the retrace ends.
  std::uint64_t status_clock_ns_ = 0;
  std::uint64_t status_polls_ = 0;
};

}  // namespace machine
