/*
 * The pointer functions are checked against a scripted driver that records every call with its
 * register values. Initialising sets a flag that every other pointer function needs: without it
 * the program ends with a message before the driver is asked anything. A driver error also ends
 * the program, with a different message. Each button question makes a new driver read, which also
 * refreshes the shared position and button variables.
 */
#include "console/pointer.h"

#include <gtest/gtest.h>

#include <functional>

#include "console/console_fixture.h"
#include "console/sjis.h"

namespace ze {
namespace {

using testing::ConsoleTest;
using testing::Hex;

using PointerTest = ConsoleTest;

// Runs an operation that must end the program; returns the exit code.
int ExitCodeOf(const std::function<void()>& operation) {
  // The scripted exit arrives as an exception carrying the code. If the operation returns instead,
  // the failure is recorded and -1 comes back, which can't match the expected 1.
  try {
    operation();
  } catch (const ScriptedPlatform::ExitCalled& exit) {
    return exit.code;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

TEST_F(PointerTest, InitAndEndMakeOneCallEachAndTrackTheFlag) {
  PointerInit();
  EXPECT_TRUE(pointerInitialised);
  PointerEnd();
  EXPECT_FALSE(pointerInitialised);
  auto calls = platform.DriverCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].ah, 0);
  EXPECT_EQ(calls[1].ah, 1);
  EXPECT_EQ(platform.Output(), "");
}

TEST_F(PointerTest, SetPositionBracketsFunction4WithFunction2) {
  PointerInit();
  // Drops the initialising call, so the three calls counted below belong to the positioning alone.
  platform.events.clear();
  PointerSetPosition(270, 100);
  auto calls = platform.DriverCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].ah, 2);
  EXPECT_EQ(calls[0].al, 1);
  EXPECT_EQ(calls[1].ah, 4);
  EXPECT_EQ(calls[1].bx, 270);
  EXPECT_EQ(calls[1].dx, 100);
  EXPECT_EQ(calls[2].ah, 2);
  EXPECT_EQ(calls[2].al, 0);
}

// A button counts as pressed only when it is the sole one down: with both held, value 3, neither
// question answers yes.
TEST_F(PointerTest, ButtonStatesAndPositionsOfEveryRead) {
  PointerInit();
  const struct {
    std::uint8_t buttons;
    bool left, right;
  } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, false, false}};
  // The position differs on every read, so a value left over from an earlier one would be noticed.
  // The x of 65535 checks that the full 16-bit range survives.
  std::uint16_t y = 10;
  for (const auto& c : cases) {
    platform.QueuePointer(c.buttons, y, static_cast<std::uint16_t>(y + 500));
    EXPECT_EQ(LeftPressed(), c.left) << int{c.buttons};
    EXPECT_EQ(pointerY, y);
    EXPECT_EQ(pointerX, y + 500);
    EXPECT_EQ(pointerButtons, c.buttons);
    platform.QueuePointer(c.buttons, static_cast<std::uint16_t>(y + 1), 65535);
    EXPECT_EQ(RightPressed(), c.right) << int{c.buttons};
    EXPECT_EQ(pointerY, y + 1);
    EXPECT_EQ(pointerX, 65535);
    y = static_cast<std::uint16_t>(y + 100);
  }
  platform.QueuePointer(3, 1, 2);
  EXPECT_EQ(PointerRead(), 3);
  // Every button question is a fresh read of function 3.
  auto calls = platform.DriverCalls();
  // One initialising call, two reads for each of the four button states and the final PointerRead
  // make 10.
  ASSERT_EQ(calls.size(), 10u);
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].ah, 3);
}

TEST_F(PointerTest, DriverErrorOnAnyFunctionEndsTheProgram) {
  const std::string message = Sjis("MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。") + Hex("0D 0A 07");
  const std::function<void()> operations[] = {
      [] { PointerInit(); },
      [] { PointerEnd(); },
      [] { PointerSetPosition(270, 100); },  // function 2 fails first
      [] { LeftPressed(); },
      [] { PointerSetPosition(270, 100); },  // function 4
  };
  // Paired by index with the operations above. PointerSetPosition appears twice because it uses
  // two functions: with 4 failing, its first call to function 2 still succeeds.
  const int failing[] = {0, 1, 2, 3, 4};
  for (int i = 0; i < 5; ++i) {
    platform.events.clear();
    // Setting the flag directly avoids a PointerInit call, which would add its own driver call to
    // the record. Only the first case, PointerInit itself, starts uninitialised.
    pointerInitialised = i != 0;
    platform.failingDriverFunction = failing[i];
    EXPECT_EQ(ExitCodeOf(operations[i]), 1) << "function " << failing[i];
    EXPECT_EQ(platform.Output(), message) << "function " << failing[i];
    // Nothing more is asked of the driver after the failing call.
    auto calls = platform.DriverCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().ah, failing[i]);
  }
}

// The flag may be set only after the driver has accepted the call.
TEST_F(PointerTest, DriverErrorOnInitLeavesThePointerUninitialised) {
  platform.failingDriverFunction = 0;
  EXPECT_EQ(ExitCodeOf([] { PointerInit(); }), 1);
  EXPECT_FALSE(pointerInitialised);
}

TEST_F(PointerTest, CallsBeforeInitEndTheProgramWithoutADriverCall) {
  const std::string message = Sjis("｢マウス初期化｣が行われていません。") + Hex("0D 0A 07");
  const std::function<void()> operations[] = {
      [] { PointerEnd(); },   [] { PointerSetPosition(270, 100); },
      [] { PointerRead(); },  [] { LeftPressed(); },
      [] { RightPressed(); },
  };
  for (const auto& operation : operations) {
    platform.events.clear();
    EXPECT_EQ(ExitCodeOf(operation), 1);
    EXPECT_EQ(platform.Output(), message);
    EXPECT_TRUE(platform.DriverCalls().empty());
  }
}

// PointerEnd clears the flag, so the same check refuses the read and no driver call is made.
TEST_F(PointerTest, CallsAfterEndAreRefusedLikeCallsBeforeInit) {
  PointerInit();
  PointerEnd();
  platform.events.clear();
  EXPECT_EQ(ExitCodeOf([] { LeftPressed(); }), 1);
  EXPECT_TRUE(platform.DriverCalls().empty());
}

}  // namespace
}  // namespace ze
