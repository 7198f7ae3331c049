#include "platform/game_clock.h"

#include <time.h>

#include <cerrno>

#include "platform/monotonic_clock.h"

namespace ze {
namespace {

// The coarse clocks are read without asking the hardware, at the cost of a
// few milliseconds of resolution, which a clock of whole seconds does not miss.
#if defined(CLOCK_REALTIME_COARSE)
constexpr clockid_t kClock = CLOCK_REALTIME_COARSE;  // Linux
#elif defined(CLOCK_REALTIME_FAST)
constexpr clockid_t kClock = CLOCK_REALTIME_FAST;  // FreeBSD
#else
constexpr clockid_t kClock = CLOCK_REALTIME;
#endif

}  // namespace

bool ClockSpinWatch::SpinsOn(std::uint8_t second) {
  if (second != second_) {
    second_ = second;
    reads_ = 0;
    slept_ = false;
    return false;
  }
  if (slept_ || ++reads_ < kSpinReads) return false;
  slept_ = true;
  reads_ = 0;
  return true;
}

void SleepToNextSecond(const std::function<void()>& onSignal) {
  // The next second of the clock the game reads, which may lag the precise
  // one by a few milliseconds: had the precise one already turned, its next
  // second would be a whole second too far.
  timespec now;
  clock_gettime(kClock, &now);
  const std::time_t next = now.tv_sec + 1;
  // To the moment itself, however long the answers to signals take: a sleep
  // of what was left would add their time to it, and the calibration that
  // waits here would start late into its second.
  for (;;) {
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec >= next) return;
    timespec rest{0, 1'000'000'000L - now.tv_nsec};
    if (::nanosleep(&rest, nullptr) == 0) return;
    if (errno != EINTR) return;
    onSignal();
  }
}

TimeOfDay TimeOfDayClock::Read() {
  timespec now;
  clock_gettime(kClock, &now);
  return Of(now);
}

TimeOfDay TimeOfDayClock::ReadAt(std::int64_t realtimeNs) {
  // Whole seconds, rounded down, also before 1970.
  std::int64_t seconds =
      realtimeNs >= 0 ? realtimeNs / 1'000'000'000 : -((999'999'999 - realtimeNs) / 1'000'000'000);
  timespec at{static_cast<std::time_t>(seconds), 0};
  return Of(at);
}

std::int64_t TimeOfDayClock::SecondBeganNs() const {
  return static_cast<std::int64_t>(second_) * 1'000'000'000;
}

std::int64_t TimeOfDayClock::RealtimeAheadOfMonotonicNs() {
  constexpr int kTries = 8;
  constexpr std::int64_t kCloseNs = 20'000;
  std::int64_t best = 0;
  std::int64_t bestSpan = -1;
  for (int i = 0; i < kTries; ++i) {
    std::int64_t before = MonotonicNanoseconds();
    timespec real;
    clock_gettime(CLOCK_REALTIME, &real);
    std::int64_t after = MonotonicNanoseconds();
    std::int64_t ahead = static_cast<std::int64_t>(real.tv_sec) * 1'000'000'000 + real.tv_nsec -
                         (before + (after - before) / 2);
    if (bestSpan < 0 || after - before < bestSpan) {
      best = ahead;
      bestSpan = after - before;
    }
    if (bestSpan <= kCloseNs) break;
  }
  return best;
}

TimeOfDay TimeOfDayClock::Of(timespec now) {
  if (!read_ || now.tv_sec != second_) {
    read_ = true;
    constexpr std::int64_t kDay = 24 * 60 * 60;
    const std::int64_t ofDay = (static_cast<std::int64_t>(now.tv_sec) % kDay + kDay) % kDay;
    second_ = now.tv_sec;
    time_ = {static_cast<std::uint8_t>(ofDay / 3600), static_cast<std::uint8_t>(ofDay / 60 % 60),
             static_cast<std::uint8_t>(ofDay % 60)};
  }
  return time_;
}

TimeOfDay GameClock::Read() {
  if (delay_.Waiting()) {
    if (!realtimeAheadTaken_) {
      realtimeAhead_ = TimeOfDayClock::RealtimeAheadOfMonotonicNs();
      realtimeAheadTaken_ = true;
    }
    return clock_.ReadAt(delay_.ClockTime() + realtimeAhead_);
  }
  TimeOfDay time = clock_.Read();
  if (!readsInARow_) {
    realtimeAhead_ = TimeOfDayClock::RealtimeAheadOfMonotonicNs();
    realtimeAheadTaken_ = true;
  } else if (time.second != lastSecond_) {
    realtimeAhead_ = TimeOfDayClock::RealtimeAheadOfMonotonicNs();
    delay_.StartClockAt(clock_.SecondBeganNs() - realtimeAhead_);
  }
  readsInARow_ = true;
  lastSecond_ = time.second;
  return time;
}

}  // namespace ze
