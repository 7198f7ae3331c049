// What a reader sees of colours: the palettes a terminal draws the 16
// indexed colours in, WCAG 2's contrast ratio between two colours, and the
// SGR sequences in a stream of terminal bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string_view>
#include <vector>

namespace ze {

// 0xRRGGBB by palette index: 0..7 in ANSI order, 8..15 their bright forms.
using Palette = std::array<int, 16>;
inline constexpr Palette kVgaColours = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                        0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                        0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};
// xterm's own 16 colours, as it ships them.
inline constexpr Palette kXtermColours = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// WCAG 2: relative luminance of a colour, and the contrast ratio of two
// (1 to 21; text wants 4.5 or more).
inline double Luminance(int rgb) {
  auto linear = [](int c) {
    double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(rgb >> 16) + 0.7152 * linear((rgb >> 8) & 0xFF) +
         0.0722 * linear(rgb & 0xFF);
}
inline double Contrast(int a, int b) {
  double la = Luminance(a);
  double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The SGR sequences (ESC [ digits and semicolons m) in the bytes, each as its
// parameters; an empty parameter counts, as 0.
inline std::vector<std::vector<int>> SgrSequences(std::string_view bytes) {
  std::vector<std::vector<int>> found;
  for (std::size_t i = bytes.find("\x1b["); i != std::string_view::npos;
       i = bytes.find("\x1b[", i + 1)) {
    std::size_t end = i + 2;
    while (end < bytes.size() &&
           (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';')) {
      ++end;
    }
    if (end == bytes.size() || bytes[end] != 'm') continue;
    std::vector<int> parameters{0};
    for (std::size_t k = i + 2; k < end; ++k) {
      if (bytes[k] == ';') {
        parameters.push_back(0);
      } else {
        parameters.back() = parameters.back() * 10 + (bytes[k] - '0');
      }
    }
    found.push_back(parameters);
  }
  return found;
}

// The most parameters any SGR in the bytes has.
inline std::size_t MostSgrParameters(std::string_view bytes) {
  std::size_t most = 0;
  for (const std::vector<int>& sgr : SgrSequences(bytes)) most = std::max(most, sgr.size());
  return most;
}

}  // namespace ze
