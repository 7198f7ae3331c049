// The pointer around the game's waits, through the real terminal layer: a
// button read answers the state the buttons are in now after a pause in
// which nothing read them, and a button held down is waited on without
// keeping the processor busy.
#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

using Button = Session::Button;

TEST(HeldButton, APressNeverReleasedIsWaitedOnAsleepAndItsReleaseStillActs) {
  Session s({"/L50", "/M"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  // Pressed on the Space line and held: the screen reads the button until it
  // is released, which it waits for in the kernel instead of reading again
  // and again.
  s.MousePress(13, 22);
  EXPECT_TRUE(s.WaitUntilListening()) << "a held button keeps the program busy";
  s.MouseDrag(14, 23);
  EXPECT_TRUE(s.WaitUntilListening()) << "a move while held keeps the program busy";
  s.MouseRelease(14, 23);
  EXPECT_TRUE(WaitForSettingsScreen(s, kComputer)) << "the release changes the first player";
}

// With the real calibration, so that the computer's pause lasts its second:
// a click made during it comes while nothing reads the pointer.
class ClickDuringThePause : public ::testing::TestWithParam<Button> {};

TEST_P(ClickDuringThePause, IsNotActedOnWhenTheComputerHasMoved) {
  Session s({"/M"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  ASSERT_TRUE(PlayTheFirstCircle(s));
  s.Click(CellRow(9), CellColumn(9), GetParam());
  ASSERT_TRUE(s.WaitFor([&] { return Board(s) == "O...X...."; }, Duration{10000}))
      << "the computer moves, the game goes on\n"
      << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_EQ(Board(s), "O...X....") << "the click was taken as the person's move";
  EXPECT_TRUE(ShowsNextMark(s, true)) << "the person's turn goes on";
}

INSTANTIATE_TEST_SUITE_P(LeftAndRight, ClickDuringThePause,
                         ::testing::Values(Button::Left, Button::Right),
                         [](const ::testing::TestParamInfo<Button>& param) {
                           return param.param == Button::Left ? "Left" : "Right";
                         });

}  // namespace
}  // namespace ze::e2e
