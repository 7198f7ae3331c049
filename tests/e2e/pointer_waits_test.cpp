// The pointer around the game's waits, through the real terminal layer: a
// button read answers the state the buttons are in now after a pause in
// which nothing read them, a click made once the pause is over is kept for
// the next read, and a button held down is waited on without keeping the
// processor busy.
#include <thread>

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

// With the real calibration, so that the two silent seconds after a result
// and the two tenths before each poll of the end-of-game wait last what
// they do for a player: the person opens, clicks 1, 2 and 4, and the
// computer wins.
::testing::AssertionResult PlayToTheComputersWin(Session& s) {
  s.Send("\r");
  for (auto [cell, board] : {std::pair{1, "O...X...."}, {2, "OOX.X...."}, {4, "OOXOX.X.."}}) {
    if (!s.WaitUntilListening()) {
      return ::testing::AssertionFailure() << "no move awaited\n" << s.Dump();
    }
    s.Click(CellRow(cell), CellColumn(cell));
    if (!s.WaitFor([&, board = board] { return Board(s) == board; })) {
      return ::testing::AssertionFailure() << "not " << board << "\n" << s.Dump();
    }
  }
  if (!s.WaitFor([&] { return s.Shows(20, 3, kComputerWins, kBoldOnWhite); })) {
    return ::testing::AssertionFailure() << "no result\n" << s.Dump();
  }
  return ::testing::AssertionSuccess();
}

// Follows the end-of-game prompt until the settings screen is back (true)
// or the prompt, once gone, comes back (false): a click seen at a poll ends
// the wait before the prompt blinks.
bool SettingsScreenBeforeTheBlink(Session& s) {
  bool gone = false;
  bool back = false;
  bool settings = false;
  s.WaitFor([&] {
    settings = s.RowText(12).find("Ｏ．Ｋ") != std::string::npos;
    bool shown = s.Shows(24, 3, kClickPrompt);
    back = back || (gone && shown);
    gone = gone || !shown;
    return settings || back;
  });
  return settings && !back;
}

// A quick click a moment after the prompt appears comes during the first
// poll's two tenths: it ends the wait.
class ClickAfterThePrompt : public ::testing::TestWithParam<int> {};

TEST_P(ClickAfterThePrompt, EndsTheWaitAtAPollOfItsFirstShowing) {
  Session s({"/M"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  ASSERT_TRUE(PlayToTheComputersWin(s));
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(24, 3, kClickPrompt, kBoldWhite); })) << s.Dump();
  std::this_thread::sleep_until(s.ViewTime() + Duration{GetParam()});
  s.Click(12, 60);
  EXPECT_TRUE(SettingsScreenBeforeTheBlink(s)) << "the click was lost\n" << s.Dump();
  EXPECT_TRUE(WaitForSettingsScreen(s, kComputer));
}

INSTANTIATE_TEST_SUITE_P(Milliseconds, ClickAfterThePrompt, ::testing::Values(0, 50, 150));

TEST(ClickDuringTheTwoSilentSeconds, IsNotActedOnAfterThem) {
  Session s({"/M"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  ASSERT_TRUE(PlayToTheComputersWin(s));
  s.Click(12, 60);
  // The program has read the click, and not yet written the prompt.
  ASSERT_TRUE(s.WaitFor([&] { return s.SlaveInputPending() == 0; }));
  ASSERT_FALSE(s.WaitFor([&] { return s.Shows(24, 3, kClickPrompt); }, Duration{0}))
      << "the machine passed the click on only after the two seconds";
  EXPECT_FALSE(SettingsScreenBeforeTheBlink(s)) << "the click made during them ended the wait";
  s.Send("\r");
  EXPECT_TRUE(WaitForSettingsScreen(s, kComputer));
}

}  // namespace
}  // namespace ze::e2e
