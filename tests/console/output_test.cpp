/*
 * These tests pin the exact bytes each console output call sends, as recorded by the scripted
 * platform. The recording grows with every call, so a test that checks several calls in turn
 * clears the events between them. The fixture starts each test in background colour mode, and a
 * test that needs the other mode sets it in the shared program state before printing. Expected
 * bytes are mostly spelled out in hex, so a mistake in the output code can't hide in its own
 * expectation.
 */
#include "console/output.h"

#include <gtest/gtest.h>

#include "console/console_fixture.h"
#include "console/sjis.h"

namespace ze {
namespace {

using testing::ConsoleTest;
using testing::Hex;

using OutputTest = ConsoleTest;

// The expected opening sequence of one style for each colour mode. The two differ only for styles
// that colour the background: OnGreen is ESC[42m in background mode, but ESC[32;7m, green text
// then inverted, in reverse mode.
struct StyleCase {
  TextStyle style;
  const char* background;
  const char* reverse;
};

// Each style's bytes in the two colour modes, as hex.
const StyleCase kStyleCases[] = {
    {TextStyle::Blue, "1B 5B 33 34 6D", "1B 5B 33 34 6D"},
    {TextStyle::Green, "1B 5B 33 32 6D", "1B 5B 33 32 6D"},
    {TextStyle::Cyan, "1B 5B 33 36 6D", "1B 5B 33 36 6D"},
    {TextStyle::BoldWhite, "1B 5B 31 3B 33 37 6D", "1B 5B 31 3B 33 37 6D"},
    {TextStyle::BoldGreen, "1B 5B 31 3B 33 32 6D", "1B 5B 31 3B 33 32 6D"},
    {TextStyle::BoldYellow, "1B 5B 31 3B 33 33 6D", "1B 5B 31 3B 33 33 6D"},
    {TextStyle::OnGreen, "1B 5B 34 32 6D", "1B 5B 33 32 3B 37 6D"},
    {TextStyle::BoldOnWhite, "1B 5B 31 3B 34 37 6D", "1B 5B 31 3B 33 37 3B 37 6D"},
    {TextStyle::BoldOnRed, "1B 5B 31 3B 34 31 6D", "1B 5B 31 3B 33 31 3B 37 6D"},
    {TextStyle::BoldOnMagenta, "1B 5B 31 3B 34 35 6D", "1B 5B 31 3B 33 35 3B 37 6D"},
    {TextStyle::BoldOnGreen, "1B 5B 31 3B 34 32 6D", "1B 5B 31 3B 33 32 3B 37 6D"},
    {TextStyle::BoldOnYellow, "1B 5B 31 3B 34 33 6D", "1B 5B 31 3B 33 33 3B 37 6D"},
    {TextStyle::BoldOnCyan, "1B 5B 31 3B 34 36 6D", "1B 5B 31 3B 33 36 3B 37 6D"},
    {TextStyle::Inverse, "1B 5B 37 6D", "1B 5B 37 6D"},
};

TEST_F(OutputTest, EveryStyleInBothColourModesWrapsTheTextAndResets) {
  const std::string reset = Hex("1B 5B 30 6D");
  const std::string text = Hex("81 40");
  for (const StyleCase& c : kStyleCases) {
    for (ColourMode mode : {ColourMode::Background, ColourMode::Reverse}) {
      programState.colourMode = mode;
      // Without this, Output() would still hold the previous style's bytes and the comparison
      // would fail from the second pass on.
      platform.events.clear();
      PrintStyled(c.style, text);
      const std::string sequence = Hex(mode == ColourMode::Background ? c.background : c.reverse);
      EXPECT_EQ(platform.Output(), sequence + text + reset)
          << "style " << static_cast<int>(c.style) << " mode " << static_cast<int>(mode);
    }
  }
}

TEST_F(OutputTest, ExamplesOfStyledText) {
  PrintStyled(TextStyle::OnGreen, Hex("81 40"));
  EXPECT_EQ(platform.Output(), Hex("1B 5B 34 32 6D 81 40 1B 5B 30 6D"));

  platform.events.clear();
  // The mode changes between two calls with the same style, so the sequence has to be picked at
  // print time.
  programState.colourMode = ColourMode::Reverse;
  PrintStyled(TextStyle::OnGreen, Hex("81 40"));
  EXPECT_EQ(platform.Output(), Hex("1B 5B 33 32 3B 37 6D 81 40 1B 5B 30 6D"));

  const std::string anata = Sjis("あなた");
  for (ColourMode mode : {ColourMode::Background, ColourMode::Reverse}) {
    programState.colourMode = mode;
    platform.events.clear();
    PrintStyled(TextStyle::Inverse, anata);
    EXPECT_EQ(platform.Output(), Hex("1B 5B 37 6D") + anata + Hex("1B 5B 30 6D"));
  }
}

// Callers get a matched style and reset even when there is nothing between them.
TEST_F(OutputTest, EmptyStyledTextStillWritesTheStyleAndTheReset) {
  PrintStyled(TextStyle::BoldOnCyan, "");
  EXPECT_EQ(platform.Output(), Hex("1B 5B 31 3B 34 36 6D 1B 5B 30 6D"));
}

TEST_F(OutputTest, PlainOperationsWriteTheirBytesUnchanged) {
  PrintText(Hex("D8 C0 B0 DD"));  // ﾘﾀｰﾝ: four single-byte columns
  PrintText("");
  NewLine();
  Beep();
  ClearScreen();
  // All five calls are compared as one string, which also fixes their order; the empty text adds
  // no byte between the katakana and the CR LF.
  EXPECT_EQ(platform.Output(), Hex("D8 C0 B0 DD 0D 0A 07 1B 5B 32 4A"));
}

TEST_F(OutputTest, LocateWritesRowThenColumnInDecimal) {
  const struct {
    int row, column;
    const char* hex;
  } cases[] = {
      {3, 50, "1B 5B 33 3B 35 30 48"},
      {10, 1, "1B 5B 31 30 3B 31 48"},
      {1, 1, "1B 5B 31 3B 31 48"},
      {24, 80, "1B 5B 32 34 3B 38 30 48"},
  };
  for (const auto& c : cases) {
    platform.events.clear();
    Locate(c.row, c.column);
    EXPECT_EQ(platform.Output(), Hex(c.hex)) << c.row << "," << c.column;
  }
  // Parking is an ordinary placement at row 24, column 2.
  platform.events.clear();
  ParkCursor();
  EXPECT_EQ(platform.Output(), Hex("1B 5B 32 34 3B 32 48"));
}

TEST_F(OutputTest, FatalErrorWritesTheMessageCrLfBelAndExitsWithOne) {
  const std::string message = Sjis("MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。");
  // The scripted exit throws instead of ending the process, so control comes back here and the
  // output can still be checked. FAIL is reached only if FatalError returns normally.
  try {
    FatalError(message);
    FAIL() << "FatalError returned";
  } catch (const ScriptedPlatform::ExitCalled& exit) {
    EXPECT_EQ(exit.code, 1);
  }
  EXPECT_EQ(platform.Output(), message + Hex("0D 0A 07"));
}

}  // namespace
}  // namespace ze
