#include "platform/sleeping_delay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ze {
namespace {

using Nanoseconds = SleepingDelay::Nanoseconds;

constexpr Nanoseconds kMs = 1'000'000;
constexpr Nanoseconds kSecond = 1000 * kMs;
constexpr std::uint32_t kUnitPasses = 2660;  // one DelayUnit at the default constant
constexpr double kPassNs = 0.375;
constexpr double kUnitNs = kUnitPasses * kPassNs;

// What `units` DelayUnits are charged.
double UnitsNs(std::int64_t units) {
  return static_cast<double>(units) * kUnitNs;
}

// A clock that moves only when told to or when slept on. Every sleep ends
// `oversleepNs` late, as a real timer does; the first `interruptions` sleeps
// are cut short halfway by a signal.
class FakeMachine : public SleepingDelay::Machine {
 public:
  explicit FakeMachine(double nsPerPass = kPassNs) : nsPerPass_(nsPerPass) {}

  Nanoseconds Now() override {
    ++clockReads;
    return now;
  }
  bool SleepUntil(Nanoseconds deadline) override {
    sleeps.push_back(deadline);
    if (interruptions > 0) {
      --interruptions;
      if (deadline > now) now += (deadline - now) / 2;
      return false;
    }
    now = std::max(now, deadline + oversleepNs);
    return true;
  }
  double PassCostNs() override {
    ++measurements;
    return nsPerPass_;
  }

  Nanoseconds now = 5 * kSecond;
  Nanoseconds oversleepNs = 0;
  int interruptions = 0;
  int clockReads = 0;
  int measurements = 0;
  std::vector<Nanoseconds> sleeps;

 private:
  double nsPerPass_;
};

// Runs `units` loops of `passes` each, letting `workNs` pass between loops
// (the game's own work between two of them), then settles.
Nanoseconds TimedWait(SleepingDelay& delay, FakeMachine& machine, std::int64_t units,
                      std::uint32_t passes = kUnitPasses, Nanoseconds workNs = 0) {
  Nanoseconds start = machine.now;
  for (std::int64_t i = 0; i < units; ++i) {
    delay.Run(passes);
    machine.now += workNs;
  }
  delay.Settle();
  return machine.now - start;
}

TEST(SleepingDelayTest, ACountOfUnitsChargesItsPasses) {
  const struct {
    double nsPerPass;
    std::int64_t units;
    std::uint32_t passes;
  } cases[] = {
      {kPassNs, 1'000'000, kUnitPasses},  // about a second at the default constant
      {kPassNs, 100'000, kUnitPasses},    // a tenth
      {1.0, 25, kUnitPasses},             // 66 us: all of it owed to Settle
      {0.25, 10, 5'000'000},              // MDELAY=1000000: a long loop
      {0.3, 1, 0xFFFFFFFFu},              // the largest loop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.units << " x " << c.passes << " at " << c.nsPerPass);
    FakeMachine machine(c.nsPerPass);
    SleepingDelay delay(machine);
    double expected = c.nsPerPass * static_cast<double>(c.passes) * static_cast<double>(c.units);
    EXPECT_NEAR(static_cast<double>(TimedWait(delay, machine, c.units, c.passes)), expected, 1.0);
    EXPECT_EQ(machine.measurements, 1);
  }
}

TEST(SleepingDelayTest, AWaitIsOneSleepThatAbsorbsTheWorkBetweenItsLoops) {
  // A second of units one by one, with work between them that the deadline
  // takes in, and the same second handed over as one run of loops.
  for (bool oneRun : {false, true}) {
    SCOPED_TRACE(oneRun ? "one run" : "unit by unit");
    FakeMachine machine;
    machine.oversleepNs = 150'000;
    SleepingDelay delay(machine);
    Nanoseconds start = machine.now;
    if (oneRun) {
      delay.Run(kUnitPasses, 1'000'000);
    } else {
      for (int i = 0; i < 1'000'000; ++i) {
        delay.Run(kUnitPasses);
        machine.now += 20;
      }
    }
    EXPECT_TRUE(machine.sleeps.empty()) << "the loops only charge";
    delay.Settle();
    // Only the one sleep's overshoot shows.
    EXPECT_NEAR(static_cast<double>(machine.now - start), UnitsNs(1'000'000) + 150'000, 1.0);
    EXPECT_EQ(machine.sleeps.size(), 1u);
    EXPECT_LE(machine.clockReads, 3);
  }
}

TEST(SleepingDelayTest, EachWaitLastsItsOwnLengthFromItsStart) {
  const struct {
    Nanoseconds gap;        // between the first wait's Settle and the second wait
    Nanoseconds oversleep;  // how late every sleep ends
  } cases[] = {
      {10 * kSecond, 0},  // waiting for the user, then a pause
      {2 * kMs, 0},
      {300'000, 0},  // the work of a moment
      {0, 0},
      // The first wait ended late; the second is not cut short for it.
      {0, 5 * kMs},
      {300'000, 5 * kMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gap " << c.gap << ", oversleep " << c.oversleep);
    FakeMachine machine;
    machine.oversleepNs = c.oversleep;
    SleepingDelay delay(machine);
    TimedWait(delay, machine, 100'000);
    machine.now += c.gap;
    // Late by no more than its own last sleep.
    auto took = static_cast<double>(TimedWait(delay, machine, 100'000));
    EXPECT_GE(took, UnitsNs(100'000) - 1.0);
    EXPECT_LE(took, UnitsNs(100'000) + static_cast<double>(c.oversleep) + 1.0);
  }
}

TEST(SleepingDelayTest, ALagWithinAWaitIsMadeUpAndAStopIsNot) {
  const struct {
    Nanoseconds lag;
    Nanoseconds stopped;  // of the lag, what the machine says it was stopped
    double wait;
  } cases[] = {
      {30 * kMs, 0, UnitsNs(1'000'000)},  // a busy machine: the wait still ends on time
      // Stopped halfway: the rest is still waited after the continue.
      {5 * kSecond, 5 * kSecond, UnitsNs(1'000'000) + 5 * kSecond},
      // Stopped by what no handler sees (SIGSTOP): the wait is over.
      {5 * kSecond, 0, UnitsNs(1'000'000) / 2 + 5 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "lag " << c.lag << ", stopped " << c.stopped);
    FakeMachine machine;
    machine.interruptions = 1;
    SleepingDelay delay(machine);
    // The stop comes during the sleep, which its continue cuts short.
    bool continued = false;
    delay.SetSignalCheck([&] {
      if (machine.sleeps.empty() || continued) return;
      continued = true;
      machine.now += c.lag;
      delay.Postpone(c.stopped, machine.now);
    });
    Nanoseconds start = machine.now;
    delay.Run(kUnitPasses, 1'000'000);
    delay.Settle();
    EXPECT_TRUE(continued);
    EXPECT_NEAR(static_cast<double>(machine.now - start), c.wait, kUnitNs + 1);
  }
  // A stop that ended before the wait began is none of its business, nor
  // is the part of one before it.
  for (Nanoseconds before : {Nanoseconds{0}, 2 * kSecond}) {
    FakeMachine machine;
    SleepingDelay delay(machine);
    Nanoseconds start = machine.now;
    delay.Run(kUnitPasses, 1'000'000);
    // Stopped for 5 s before the wait began, and `before` of it after.
    delay.Postpone(5 * kSecond + before, start + before);
    delay.Settle();
    EXPECT_NEAR(static_cast<double>(machine.now - start),
                UnitsNs(1'000'000) + static_cast<double>(before), 1.0);
  }
  FakeMachine machine;
  SleepingDelay delay(machine);
  delay.Postpone(kSecond, machine.now);  // outside a wait
  Nanoseconds start = machine.now;
  delay.Run(kUnitPasses, 1000);
  delay.Settle();
  EXPECT_NEAR(static_cast<double>(machine.now - start), UnitsNs(1000), 1.0);
}

TEST(SleepingDelayTest, SettleSleepsWhatIsOwedOnce) {
  FakeMachine machine;
  SleepingDelay delay(machine);
  Nanoseconds start = machine.now;
  // 1.5 ms of units: nothing is slept while they run.
  for (int i = 0; i < 1500; ++i) delay.Run(kUnitPasses);
  EXPECT_TRUE(machine.sleeps.empty());
  EXPECT_EQ(machine.now, start);
  EXPECT_NEAR(static_cast<double>(delay.Owed()), UnitsNs(1500), 1.0);
  delay.Settle();
  EXPECT_NEAR(static_cast<double>(machine.now - start), UnitsNs(1500), 1.0);
  EXPECT_EQ(delay.Owed(), 0);
  std::size_t sleeps = machine.sleeps.size();
  int reads = machine.clockReads;
  delay.Settle();
  EXPECT_EQ(machine.sleeps.size(), sleeps);
  EXPECT_EQ(machine.clockReads, reads);
}

TEST(SleepingDelayTest, ASignalDuringASleepKeepsTheDeadline) {
  // A short wait and a second, each slept once, three times cut short.
  for (std::int64_t units : {1500, 1'000'000}) {
    SCOPED_TRACE(::testing::Message() << units << " units");
    FakeMachine machine;
    machine.interruptions = 3;
    SleepingDelay delay(machine);
    std::size_t checks = 0;
    delay.SetSignalCheck([&] {
      ++checks;
      machine.now += 20'000;  // a repaint
      // What the machine does before it writes; it must not sleep the rest
      // of the wait before the repaint.
      Nanoseconds before = machine.now;
      delay.Settle();
      EXPECT_EQ(machine.now, before);
    });
    Nanoseconds took = TimedWait(delay, machine, units);
    // Every sleep began with a check, the interrupted ones too.
    EXPECT_EQ(checks, machine.sleeps.size());
    EXPECT_GE(checks, 4u);
    EXPECT_NEAR(static_cast<double>(took), UnitsNs(units), 1.0);
  }
}

TEST(SleepingDelayTest, ZeroPassesCostNothing) {
  FakeMachine machine;
  SleepingDelay delay(machine);
  for (int i = 0; i < 1'000'000; ++i) delay.Run(0);
  delay.Settle();
  EXPECT_EQ(machine.clockReads, 0);
  EXPECT_TRUE(machine.sleeps.empty());
  EXPECT_EQ(machine.measurements, 0);
}

// Each wait's end is told once, with how long it lasted; an empty wait is
// none, and a Settle within the check does nothing.
TEST(SleepingDelayTest, TheEndOfEveryWaitIsToldWithItsLength) {
  FakeMachine machine(1.0);
  SleepingDelay delay(machine);
  std::vector<Nanoseconds> ends;
  delay.SetWaitEndCheck([&](Nanoseconds lasted) {
    ends.push_back(lasted);
    delay.Settle();
  });
  delay.Settle();
  delay.Run(0);
  delay.Settle();
  EXPECT_TRUE(ends.empty());
  for (int i = 0; i < 20; ++i) delay.Run(100'000'000);  // two seconds
  delay.Settle();
  delay.Settle();
  delay.Run(200'000'000);
  delay.Settle();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], 2 * kSecond);
  EXPECT_EQ(ends[1], 200 * kMs);
}

// The game's calibration: count units, each with a clock read, until the
// clock's second changes; a WaitSecond of that count then lasts a second,
// whatever the clock reads cost and however late the sleeps end, whether the
// clock read goes by the wait's own clock or the machine settles before it;
// and with the wait's own clock, however long the machine stops in between.
TEST(SleepingDelayTest, ACalibratedSecondLastsASecond) {
  for (auto [settleBeforeClockRead, stopNs] :
       {std::pair{false, Nanoseconds{0}}, {true, Nanoseconds{0}}, {false, 200 * kMs}}) {
    SCOPED_TRACE(::testing::Message()
                 << (settleBeforeClockRead ? "settled clock reads" : "the wait's own clock")
                 << ", stopped for " << stopNs << " ns");
    FakeMachine machine;
    machine.now = 6 * kSecond - kMs;
    machine.oversleepNs = 1'500'000;  // a loaded machine: later than the gap of a new wait
    SleepingDelay delay(machine);
    // Clang 14 cannot capture a structured binding; a copy can be.
    auto second = [&, settle = settleBeforeClockRead] {
      if (settle) delay.Settle();
      Nanoseconds ahead = settle ? 0 : delay.ClockAhead();
      machine.now += 25;  // the clock read
      return (machine.now + ahead) / kSecond;
    };
    Nanoseconds s = second();
    while (second() == s) {
    }
    s = second();
    std::int64_t count = 0;
    while (second() == s) {
      delay.Run(kUnitPasses);
      if (++count == 100'000) machine.now += stopNs;
    }
    delay.Settle();
    machine.now += 3 * kMs;  // the title screen
    Nanoseconds took = TimedWait(delay, machine, count);
    EXPECT_NEAR(static_cast<double>(took), static_cast<double>(kSecond),
                static_cast<double>(machine.oversleepNs) + 2 * kUnitNs);
  }
}

TEST(SleepingDelayTest, TheRealEmptyLoopHasACost) {
  double ns = MeasureEmptyLoopNs();
  EXPECT_TRUE(std::isfinite(ns));
  EXPECT_GT(ns, 0.0);
  MonotonicSleeper sleeper;
  Nanoseconds deadline = sleeper.Now() + 1000;
  EXPECT_TRUE(sleeper.SleepUntil(deadline));
  EXPECT_GE(sleeper.Now(), deadline);
}

}  // namespace
}  // namespace ze
