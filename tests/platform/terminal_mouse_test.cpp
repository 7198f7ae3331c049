/*
 * Checks how a mouse driver turns terminal reports, given in cells counted from 1, into the button
 * bits and positions that a polling game reads. The tests queue reports built by Press, Release
 * and Motion, then poll through Read or Reads, which return plain values to compare. A poll takes
 * at most one waiting change and repeats the last state when none waits, so the number and order
 * of polls are part of what is checked. Replay does the same from a list of steps, with a time
 * given to the polls. Drivers are local to a test, a case or a replay, so nothing carries over.
 */
#include "platform/terminal_mouse.h"

#include <gtest/gtest.h>

#include <vector>

namespace ze {
namespace {

using Kind = MouseReport::Kind;
using Button = MouseReport::Button;

MouseReport Press(Button button, int column, int row) {
  return {Kind::Press, button, column, row};
}
MouseReport Release(Button button, int column, int row) {
  return {Kind::Release, button, column, row};
}
MouseReport Motion(Button button, int column, int row) {
  return {Kind::Motion, button, column, row};
}

// One poll's result. In buttons, left adds 1 and right adds 2, so both held give 3; vertical comes
// before horizontal, the reverse of the column, row order in reports.
struct Seen {
  int buttons;
  int vertical;
  int horizontal;
  bool operator==(const Seen&) const = default;
};

// Found by gtest through the argument's namespace, so that a failed comparison prints the values
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.buttons << ", y " << s.vertical << ", x " << s.horizontal << "}";
}

// Not a plain look at the state: it uses up one waiting change, so an extra call in a test shifts
// what later calls see.
Seen Read(MouseDriver& driver) {
  MouseDriver::Reading r = driver.Read();
  return {r.buttons, r.vertical, r.horizontal};
}

std::vector<Seen> Reads(MouseDriver& driver, int count) {
  std::vector<Seen> seen;
  for (int i = 0; i < count; ++i) seen.push_back(Read(driver));
  return seen;
}

TEST(MouseDriverTest, CellsMapToTheMiddleOfTheirUnits) {
  // The expected values are (row - 1) * rowUnit + rowUnit / 2 and (column - 1) * 8 + 4. With unit
  // 19, row 24 and column 48 give 23 * 19 + 9 = 446 and 47 * 8 + 4 = 380. The odd unit pins the
  // half rounded down to 9.
  const struct {
    int rowUnit;
    int column, row;
    int vertical, horizontal;
  } cases[] = {
      {16, 1, 1, 8, 4}, {16, 34, 2, 24, 268}, {16, 80, 24, 376, 636},
      {19, 1, 1, 9, 4}, {19, 13, 2, 28, 100}, {19, 48, 24, 446, 380},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "rowUnit " << c.rowUnit << " at " << c.column << "," << c.row);
    MouseDriver driver;
    driver.SetRowUnit(c.rowUnit);
    driver.Report(Press(Button::Left, c.column, c.row));
    EXPECT_EQ(Read(driver), (Seen{1, c.vertical, c.horizontal}));
    // The game's row of a position is the row of the report.
    EXPECT_EQ(c.vertical / c.rowUnit + 1, c.row);
    // Checks the table itself, not the driver: 380 / 8 + 1 is column 48 again.
    EXPECT_EQ(c.horizontal / 8 + 1, c.column);
  }
}

TEST(MouseDriverTest, EveryChangeIsReadOnceAndInOrder) {
  MouseDriver driver;
  // A whole click, then a right click, all before the first read.
  driver.Report(Press(Button::Left, 40, 5));
  driver.Report(Release(Button::Left, 40, 5));
  driver.Report(Press(Button::Right, 10, 3));
  driver.Report(Release(Button::Right, 11, 3));
  // Four changes but five reads: the fifth finds nothing waiting and must repeat the last state.
  // The right button's release one column further on also moves the position, from 76 to 84.
  EXPECT_EQ(Reads(driver, 5),
            (std::vector<Seen>{{1, 72, 316}, {0, 72, 316}, {2, 40, 76}, {0, 40, 84}, {0, 40, 84}}));
  EXPECT_FALSE(driver.HasPending());
}

TEST(MouseDriverTest, BothButtonsAreThreeAndLetGoOneAtATime) {
  MouseDriver driver;
  driver.Report(Press(Button::Left, 1, 1));
  driver.Report(Press(Button::Right, 1, 1));
  driver.Report(Release(Button::Left, 1, 1));
  driver.Report(Release(Button::Right, 1, 1));
  std::vector<int> buttons;
  for (const Seen& s : Reads(driver, 4)) buttons.push_back(s.buttons);
  EXPECT_EQ(buttons, (std::vector<int>{1, 3, 2, 0}));
}

TEST(MouseDriverTest, AReleaseThatNamesNoButtonLetsGoOfAll) {
  MouseDriver driver;
  driver.Report(Press(Button::Left, 1, 1));
  driver.Report(Press(Button::Right, 1, 1));
  // The release still carries a position: column 2 moves horizontal from 4 to 12 in the same read
  // that clears both buttons.
  driver.Report(Release(Button::None, 2, 1));
  EXPECT_EQ(Reads(driver, 3), (std::vector<Seen>{{1, 8, 4}, {3, 8, 4}, {0, 8, 12}}));
}

TEST(MouseDriverTest, MiddleButtonAndWheelChangeNothing) {
  MouseDriver driver;
  driver.Report(Press(Button::Middle, 30, 10));
  driver.Report(Release(Button::Middle, 30, 10));
  driver.Report(Press(Button::Wheel, 30, 10));
  driver.Report(Motion(Button::Wheel, 30, 10));
  EXPECT_FALSE(driver.HasPending());
  // Not even the position follows these reports: cell 30, 10 would read as 152, 236, but the
  // driver stays at its initial zeros.
  EXPECT_EQ(Read(driver), (Seen{0, 0, 0}));
}

TEST(MouseDriverTest, MotionWhileHeldMovesThePositionAfterThePress) {
  MouseDriver driver;
  driver.Report(Press(Button::Left, 10, 2));
  driver.Report(Motion(Button::Left, 11, 2));
  driver.Report(Motion(Button::Left, 12, 3));
  driver.Report(Motion(Button::Left, 13, 4));
  // The press is seen where it happened, then the last place it was dragged.
  EXPECT_EQ(Reads(driver, 3), (std::vector<Seen>{{1, 24, 76}, {1, 56, 100}, {1, 56, 100}}));
  // Read as they come, motions move the held pointer at once.
  driver.Report(Motion(Button::Left, 20, 5));
  EXPECT_EQ(Read(driver), (Seen{1, 72, 156}));
  // The release and the motion after it must stay two reads. Merged, the button would seem to be
  // let go at 236 instead of 164.
  driver.Report(Release(Button::Left, 21, 5));
  driver.Report(Motion(Button::None, 30, 6));
  EXPECT_EQ(Reads(driver, 2), (std::vector<Seen>{{0, 72, 164}, {0, 88, 236}}));
}

TEST(MouseDriverTest, SetPositionHoldsUntilAReportMovesIt) {
  MouseDriver driver;
  // The arguments are vertical, then horizontal, and are kept as given, not moved to the middle of
  // a cell.
  driver.SetPosition(270, 100);
  EXPECT_EQ(Reads(driver, 2), (std::vector<Seen>{{0, 270, 100}, {0, 270, 100}}));
  driver.Report(Motion(Button::None, 1, 1));
  EXPECT_EQ(Read(driver), (Seen{0, 8, 4}));
}

TEST(MouseDriverTest, ReleaseAllLetsGoAfterTheWaitingChanges) {
  MouseDriver driver;
  // With no button down there is nothing to let go of, so no change may be queued.
  driver.ReleaseAll();
  EXPECT_FALSE(driver.HasPending());
  driver.Report(Press(Button::Left, 5, 5));
  // The press is still unread here. The release has to queue behind it, or the game would never
  // see the click.
  driver.ReleaseAll();
  EXPECT_EQ(Reads(driver, 2), (std::vector<Seen>{{1, 72, 36}, {0, 72, 36}}));
  driver.Report(Press(Button::Right, 6, 6));
  // Takes the press out of the queue, so the next ReleaseAll acts on a button the game has already
  // seen held.
  Read(driver);
  driver.ReleaseAll();
  EXPECT_EQ(Read(driver), (Seen{0, 88, 44}));
}

TEST(MouseDriverTest, AFloodKeepsTheLatestChanges) {
  MouseDriver driver;
  // Queues 10000 changes without a read, far more than the 1024 that may be left waiting below.
  // Older ones have to be dropped, while the final release must survive: i = 4999 gives column 40,
  // so horizontal 39 * 8 + 4 = 316.
  for (int i = 0; i < 5000; ++i) {
    driver.Report(Press(Button::Left, 1 + i % 80, 1));
    driver.Report(Release(Button::Left, 1 + i % 80, 1));
  }
  int reads = 0;
  while (driver.HasPending()) {
    driver.Read();
    ++reads;
  }
  EXPECT_LE(reads, 1024);
  // The last change taken is the last release.
  EXPECT_EQ(Read(driver), (Seen{0, 8, (4999 % 80) * 8 + 4}));
}

TEST(MouseDriverTest, ResetForgetsButtonsAndWaitingReports) {
  MouseDriver driver;
  driver.Report(Press(Button::Left, 5, 5));
  // Makes the left button part of the state already read while the right one is still waiting, so
  // Reset has to clear both kinds.
  Read(driver);
  driver.Report(Press(Button::Right, 6, 6));
  driver.Reset();
  EXPECT_FALSE(driver.HasPending());
  EXPECT_EQ(Read(driver).buttons, 0);
}

// A timeline of reports, reads and catch-ups, in milliseconds of the game's
// clock.
struct Step {
  // Only reads pass this time to the driver. Reports and catch-ups take effect by their place in
  // the list, so steps must be listed in time order.
  std::int64_t atMs;
  enum { kPress, kRelease, kRead, kCatchUp } what;
};

// Returns the buttons of the reads alone, one entry for each kRead step, so an expected list is as
// long as the number of reads in its case.
std::vector<int> Replay(const std::vector<Step>& steps) {
  MouseDriver driver;
  std::vector<int> buttons;
  for (const Step& s : steps) {
    if (s.what == Step::kPress) driver.Report(Press(Button::Left, 40, 10));
    if (s.what == Step::kRelease) driver.Report(Release(Button::Left, 40, 10));
    if (s.what == Step::kCatchUp) driver.CatchUp();
    if (s.what == Step::kRead) buttons.push_back(driver.Read(s.atMs).buttons);
  }
  return buttons;
}

TEST(MouseDriverTest, ACatchUpForgetsWhatCameBeforeItAndKeepsWhatCameAfter) {
  constexpr auto kPress = Step::kPress;
  constexpr auto kRelease = Step::kRelease;
  constexpr auto kRead = Step::kRead;
  constexpr auto kCatchUp = Step::kCatchUp;
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int> buttons;
  } cases[] = {
      {"click let go before the catch-up",
       {{0, kRead}, {300, kPress}, {400, kRelease}, {1000, kCatchUp}, {1200, kRead}},
       {0, 0}},
      {"button still held at the catch-up",
       {{500, kPress}, {1000, kCatchUp}, {1001, kRead}, {1100, kRelease}, {1101, kRead}},
       {1, 0}},
      {"quick click just after the catch-up",
       {{300, kPress},
        {400, kRelease},
        {1000, kCatchUp},
        {1001, kPress},
        {1002, kRelease},
        {1200, kRead},
        {1400, kRead}},
       {1, 0}},
      {"quick click in a loop that reads without pausing",
       {{0, kRead}, {10, kPress}, {11, kRelease}, {20, kRead}, {60, kRead}},
       {0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Replay(c.steps), c.buttons);
  }
}

TEST(MouseDriverTest, ACatchUpTakesTheLatestPosition) {
  MouseDriver driver;
  driver.Read(0);
  driver.Report(Press(Button::Left, 10, 2));
  driver.Report(Motion(Button::Left, 20, 5));
  driver.Report(Release(Button::Left, 21, 5));
  driver.Report(Motion(Button::None, 30, 6));
  driver.Report(Press(Button::Right, 31, 6));
  // Collapses five unread reports into one state: the left click is gone, the right button is
  // still held (2), and the position is that of its press, 5 * 16 + 8 = 88 and 30 * 8 + 4 = 244.
  // Nothing stays pending, yet the next read shows this state.
  driver.CatchUp();
  EXPECT_FALSE(driver.HasPending());
  EXPECT_EQ(Read(driver), (Seen{2, 88, 244}));
}

}  // namespace
}  // namespace ze
