#include "platform/unix/terminal_clock.h"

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

TimeOfDay TimeOfDayClock::ReadAhead(std::int64_t aheadNs) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Whole seconds, rounded down, ahead or behind.
  std::int64_t total = now.tv_nsec + aheadNs;
  std::int64_t seconds =
      total >= 0 ? total / 1'000'000'000 : -((999'999'999 - total) / 1'000'000'000);
  now.tv_sec += static_cast<std::time_t>(seconds);
  return Of(now);
}

std::int64_t TimeOfDayClock::SinceSecondBeganNs() const {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec - second_) * 1'000'000'000 + now.tv_nsec;
}

TimeOfDay TimeOfDayClock::Of(timespec now) {
  if (now.tv_sec != second_) {
    tm local;
    localtime_r(&now.tv_sec, &local);
    second_ = now.tv_sec;
    time_ = {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
             static_cast<std::uint8_t>(local.tm_sec)};
  }
  return time_;
}

TimeOfDay GameClock::Read() {
  if (delay_.Waiting()) return clock_.ReadAhead(delay_.ClockAhead());
  TimeOfDay time = clock_.Read();
  if (readsInARow_ && time.second != lastSecond_) {
    delay_.StartClockAt(MonotonicNanoseconds() - clock_.SinceSecondBeganNs());
  }
  readsInARow_ = true;
  lastSecond_ = time.second;
  return time;
}

}  // namespace ze
