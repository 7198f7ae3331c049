// The watch that puts a loop of bare clock reads to sleep until the second
// changes, as the start of a calibration waits for it.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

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

// POSIX time-zone rules set through TZ: not on the Windows console.
#ifndef _WIN32
// The clock's second, all the game takes from it, is the local second in
// zones of whole hours, of half and quarter hours, and without a zone; the
// hour and minute are those of UTC. Before 1970 too.
TEST(TimeOfDayClock, TheSecondIsTheLocalOneInEveryZone) {
  const char* before = std::getenv("TZ");
  const std::string saved = before != nullptr ? before : "";
  constexpr std::int64_t kNs = 1'000'000'000;
  struct Instant {
    std::int64_t seconds;
    TimeOfDay utc;
  };
  const Instant instants[] = {
      {0, {0, 0, 0}},     {1'700'000'059, {22, 14, 19}}, {1'800'000'001, {8, 0, 1}},
      {-1, {23, 59, 59}}, {-86'400 - 61, {23, 58, 59}},
  };
  for (const char* zone : {"UTC0", "JST-9", "IST-5:30", "NPT-5:45", "NST3:30NDT,M3.2.0,M11.1.0"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    for (const Instant& at : instants) {
      SCOPED_TRACE(std::string(zone) + " at " + std::to_string(at.seconds));
      TimeOfDayClock clock;
      const TimeOfDay time = clock.ReadAt(at.seconds * kNs + kNs / 2);
      EXPECT_EQ(time.hour, at.utc.hour);
      EXPECT_EQ(time.minute, at.utc.minute);
      EXPECT_EQ(time.second, at.utc.second);
      const time_t t = static_cast<time_t>(at.seconds);
      tm local{};
      ::localtime_r(&t, &local);
      EXPECT_EQ(time.second, local.tm_sec);
    }
  }
  if (before != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}
#endif

}  // namespace
}  // namespace ze
