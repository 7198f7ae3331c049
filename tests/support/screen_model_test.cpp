// The screen model that the whole-run tests read the program's output through.
#include "support/screen_model.h"

#include <gtest/gtest.h>

#include "console/sjis.h"

namespace ze::test {
namespace {

TEST(ScreenModel, PlacesTextStylesAndLineBreaks) {
  ScreenModel s;
  // The two characters take two columns each, 50 to 53, which puts "ab" at 54 and "c" at 56.
  s.Apply("\x1b[3;50H" + Sjis("引き") + "\x1b[1;33mab\x1b[0mc\r\nd\a");
  EXPECT_TRUE(s.ShowsStyled(3, 50, "引き", ""));
  EXPECT_TRUE(s.ShowsStyled(3, 54, "ab", sgr::BoldYellow));
  EXPECT_TRUE(s.ShowsStyled(3, 56, "c", ""));
  EXPECT_TRUE(s.Shows(4, 1, "d"));
  EXPECT_EQ(s.cursorRow, 4);
  EXPECT_EQ(s.cursorColumn, 2);
  EXPECT_EQ(s.bells, 1);
  EXPECT_FALSE(s.Shows(3, 50, "引く"));
}

TEST(ScreenModel, ClearScreenBlanksAndHomes) {
  ScreenModel s;
  // The text fills the last two columns and leaves the cursor at 81. That alone is no overflow,
  // and the clear brings it home before "z" is put.
  s.Apply("\x1b[24;79Hxy\x1b[2Jz");
  EXPECT_EQ(s.clears, 1);
  EXPECT_TRUE(s.Shows(1, 1, "z"));
  EXPECT_EQ(s.Text(24, 79, 2), "  ");
  EXPECT_EQ(s.overflows, 0);
}

TEST(ScreenModel, CountsWhatFallsOffTheScreenAndUnknownEscapes) {
  ScreenModel s;
  s.Apply("\x1b[24;80Hxy\r\n\x1b\xfe");
  EXPECT_EQ(s.overflows, 2);  // the byte past column 80 and the line feed below row 24
  EXPECT_EQ(s.unknownEscapes, 1);
  EXPECT_TRUE(s.Shows(24, 80, "x"));
}

TEST(ScreenModel, SequencesSplitAcrossWritesStillApply) {
  ScreenModel s;
  // The cuts fall after the bracket and before the final H, so the model must keep the unfinished
  // sequence through two calls.
  s.Apply("\x1b[");
  s.Apply("5;7");
  s.Apply("Hq");
  EXPECT_TRUE(s.Shows(5, 7, "q"));
}

TEST(ScreenModel, ToUtf8ReadsShiftJisBack) {
  EXPECT_EQ(ToUtf8(Sjis("ＣＯＭ ｴﾝﾀｰ ●")), "ＣＯＭ ｴﾝﾀｰ ●");
  // 0x81 is a lead byte, but with no second byte after it, it is shown as hex like the escape.
  EXPECT_EQ(ToUtf8("\x1b\x81"), "\\x1B\\x81");
}

}  // namespace
}  // namespace ze::test
