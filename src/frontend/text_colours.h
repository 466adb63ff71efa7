#pragma once
// The attribute byte (bits 0-3 foreground, 4-6 background, 7 blink) as terminal colours. A
// terminal with 16 colours shows the bright foregrounds as they are; with 8, bright is bold.
#include <array>
#include <cstdint>

namespace frontend {

// The PC orders its colours blue, green, red in bits 0-2; terminals (and curses) red, green, blue.
inline constexpr std::array<short, 8> pc_to_terminal_colour = {0, 4, 2, 6, 1, 5, 3, 7};

struct CellStyle {
  short pair = 0;  // colour pair, 0: the terminal's default
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  constexpr bool operator==(const CellStyle&) const = default;
};

struct PairColours {
  short foreground = 7;
  short background = 0;
};

class TextColours {
 public:
  enum class Depth { none, eight, sixteen };

  // From what the terminal offers: its number of colours and of colour pairs.
  static constexpr Depth depth_for(int colours, int pairs) {
    if (colours >= 16 && pairs > 16 * 8) return Depth::sixteen;
    if (colours >= 8 && pairs > 8 * 8) return Depth::eight;
    return Depth::none;
  }

  explicit constexpr TextColours(Depth depth) : depth_(depth) {}

  // Pairs 1..pair_count() are to be set up with pair_colours().
  constexpr int pair_count() const {
    switch (depth_) {
      case Depth::sixteen: return 16 * 8;
      case Depth::eight: return 8 * 8;
      case Depth::none: break;
    }
    return 0;
  }

  constexpr PairColours pair_colours(int pair) const {
    const int foregrounds = depth_ == Depth::sixteen ? 16 : 8;
    const int index = pair - 1;
    const int foreground = index % foregrounds;
    const int background = index / foregrounds;
    return {static_cast<short>(pc_to_terminal_colour[foreground & 7] + (foreground & 8)),
            pc_to_terminal_colour[background & 7]};
  }

  constexpr CellStyle style(std::uint8_t attribute) const {
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    const bool blink = (attribute & 0x80) != 0;
    switch (depth_) {
      case Depth::sixteen:
        return {static_cast<short>(1 + background * 16 + foreground), false, blink, false};
      case Depth::eight:
        return {static_cast<short>(1 + background * 8 + (foreground & 7)), (foreground & 8) != 0,
                blink, false};
      case Depth::none: break;
    }
    // No colours: a light background shows as reverse video, bright as bold.
    return {0, (foreground & 8) != 0, blink, background > (foreground & 7)};
  }

 private:
  Depth depth_ = Depth::none;
};

}  // namespace frontend
