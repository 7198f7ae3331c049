// The watch that puts a loop of bare clock reads to sleep until the second
// changes, as the start of a calibration waits for it.
#include <gtest/gtest.h>

#include "platform/game_clock.h"

namespace ze {
namespace {

// How many reads of one second in a row the watch lets through before it
// says "sleep"; 0 when it never does.
int ReadsBeforeSleep(ClockSpinWatch& watch, std::uint8_t second, int limit = 100000) {
  for (int i = 1; i <= limit; ++i) {
    if (watch.SpinsOn(second)) return i;
  }
  return 0;
}

TEST(ClockSpinWatch, ALoopOfBareReadsSleepsOncePerSecond) {
  ClockSpinWatch watch;
  int first = ReadsBeforeSleep(watch, 10);
  ASSERT_GT(first, 1) << "a few reads in a row, as the computer's turn makes, never sleep";
  // After the sleep the coarse clock may still show the old second for a
  // moment: those reads go on without a second sleep.
  EXPECT_EQ(ReadsBeforeSleep(watch, 10), 0);
  // The next second is a new wait for a change.
  EXPECT_EQ(ReadsBeforeSleep(watch, 11), first);
}

TEST(ClockSpinWatch, AnythingBetweenTheReadsIsNoLoopOfReads) {
  ClockSpinWatch watch;
  // A calibration counts a delay unit between every two reads.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_FALSE(watch.SpinsOn(20)) << "read " << i;
    watch.Reset();
  }
}

}  // namespace
}  // namespace ze
