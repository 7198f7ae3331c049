// A scripted machine with freshly zeroed program data for tests of the console
// layer and the screen elements, and helpers that spell out expected bytes
// without going through the code under test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "control/state.h"
#include "support/hex.h"
#include "support/scripted_platform.h"

namespace ze::testing {

using ze::Hex;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZeroProgramData();
    programState.colourMode = ColourMode::Background;
    SetPlatform(&platform);
  }
  void TearDown() override { SetPlatform(nullptr); }

  ScriptedPlatform platform;
};

inline std::string Rep(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

inline std::string Sp(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

// Cursor placement, ESC [ row ; column H.
inline std::string At(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A styled text as the console receives it: the SGR sequence, the text, the reset.
inline std::string Sgr(std::string_view sequence, std::string_view text) {
  return std::string(sequence) + std::string(text) + "\x1b[0m";
}

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kPark = "\x1b[24;2H";

// The double-byte symbols of the screens.
inline const std::string kIdeo = Hex("81 40");
inline const std::string kWhiteCircle = Hex("81 9B");   // ○
inline const std::string kCrossSign = Hex("81 7E");     // ×
inline const std::string kBlackCircle = Hex("81 9C");   // ●
inline const std::string kBlackSquare = Hex("81 A1");   // ■
inline const std::string kWhiteSquare = Hex("81 A0");   // □
inline const std::string kBlackStar = Hex("81 9A");     // ★
inline const std::string kWhiteStar = Hex("81 99");     // ☆
inline const std::string kBlackDiamond = Hex("81 9F");  // ◆
inline const std::string kAsterisk = Hex("81 96");      // ＊

}  // namespace ze::testing
