// The scripted machine's timing of input: absolute steps, steps that follow
// the previous one, pointer states, and the ends of a run that would go on for
// ever.
#include "support/scripted_platform.h"

#include <gtest/gtest.h>

namespace ze {
namespace {

constexpr std::uint64_t kMs = 1'000'000;

TEST(ScriptedPlatform, AStepTypedAfterAnotherFollowsItsLastByte) {
  ScriptedPlatform p;
  p.QueueKeys("ab", 10 * kMs);
  std::size_t c = p.TypeAfter("c", 5 * kMs);
  EXPECT_FALSE(p.ReadConsoleByte());
  p.nowNs = 10 * kMs;
  EXPECT_EQ(p.ReadConsoleByte(), 'a');
  p.nowNs = 30 * kMs;
  EXPECT_EQ(p.ReadConsoleByte(), 'b');  // read late: c is due 5 ms from now
  p.nowNs = 34 * kMs;
  EXPECT_FALSE(p.ReadConsoleByte());
  p.nowNs = 35 * kMs;
  EXPECT_EQ(p.ReadConsoleByte(), 'c');
  EXPECT_TRUE(p.steps[c].taken);
  EXPECT_EQ(p.steps[c].takenNs, 35 * kMs);
}

TEST(ScriptedPlatform, PointerStatesAreTakenUpByTheReadThatSeesThem) {
  ScriptedPlatform p;
  p.nsPerDriverCall = 0;
  std::size_t press = p.SetPointer(1, 100, 200, 10 * kMs);
  p.PointerAfter(0, 100, 200, 2 * kMs);
  DriverRegisters read{.ah = 3};
  EXPECT_EQ(p.CallPointerDriver(read).ch, 0);
  p.nowNs = 20 * kMs;
  DriverRegisters down = p.CallPointerDriver(read);
  EXPECT_EQ(down.ch, 1);
  EXPECT_EQ(down.bx, 100);
  EXPECT_EQ(down.dx, 200);
  EXPECT_EQ(p.steps[press].takenNs, 20 * kMs);
  p.nowNs = 21 * kMs;
  EXPECT_EQ(p.CallPointerDriver(read).ch, 1);
  p.nowNs = 22 * kMs;
  EXPECT_EQ(p.CallPointerDriver(read).ch, 0);
}

TEST(ScriptedPlatform, IdleMovesTheClockToTheNextInputOrGivesUp) {
  ScriptedPlatform p;
  p.QueueKeys("x", 25 * kMs);
  p.Idle();
  EXPECT_EQ(p.nowNs, 10 * kMs);
  p.Idle();
  p.Idle();
  EXPECT_EQ(p.nowNs, 25 * kMs);
  EXPECT_EQ(p.ReadConsoleByte(), 'x');
  EXPECT_THROW(p.Idle(), ScriptedPlatform::ScriptExhausted);
}

TEST(ScriptedPlatform, TightPollingCountsAsWaiting) {
  ScriptedPlatform p;
  p.QueueKeys("x", 1000 * kMs);
  std::optional<std::uint8_t> b;
  for (int i = 0; i < 1'000'000 && !b; ++i) b = p.ReadConsoleByte();
  EXPECT_EQ(b, 'x');
}

TEST(ScriptedPlatform, InputNeverLookedAtEndsTheWait) {
  ScriptedPlatform p;
  p.SetPointer(1, 0, 0, 0);  // a program that never reads the pointer
  EXPECT_THROW(
      {
        for (;;) p.Idle();
      },
      ScriptedPlatform::ScriptExhausted);
}

TEST(ScriptedPlatform, TheTimeLimitEndsARunThatGoesOnByItself) {
  ScriptedPlatform p;
  p.timeLimitNs = 5 * kMs;
  p.RunDelayLoop(5'000'000);
  EXPECT_THROW(p.RunDelayLoop(1), ScriptedPlatform::TimeLimitReached);
}

}  // namespace
}  // namespace ze
