#pragma once
// Where the machine's picture goes in the window: the largest whole multiple of its display size
// that fits, centred, so every pixel is a block of equal size and the shape stays; a window
// smaller than the picture gets it at 1:1, cut at the edges.
#include <algorithm>

namespace frontend {

struct PictureRect {
  int x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const PictureRect&) const = default;
};

constexpr PictureRect fit_picture(int window_width, int window_height, int picture_width, int picture_height) {
  if (picture_width <= 0 || picture_height <= 0) return {};
  const int scale = std::max(1, std::min(window_width / picture_width, window_height / picture_height));
  const int width = picture_width * scale;
  const int height = picture_height * scale;
  return {(window_width - width) / 2, (window_height - height) / 2, width, height};
}

}  // namespace frontend
