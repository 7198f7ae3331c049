#include "platform/unix/terminal_clock.h"

#include <time.h>

#include <cerrno>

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
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  long ns = 1'000'000'000L - now.tv_nsec;
  timespec rest{ns / 1'000'000'000L, ns % 1'000'000'000L};
  while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) onSignal();
}

TimeOfDay TimeOfDayClock::Read(std::int64_t aheadNs) {
  timespec now;
  clock_gettime(kClock, &now);
  if (aheadNs > 0) {
    std::int64_t nanoseconds = now.tv_nsec + aheadNs % 1'000'000'000;
    now.tv_sec += static_cast<std::time_t>(aheadNs / 1'000'000'000 + nanoseconds / 1'000'000'000);
  }
  if (now.tv_sec != second_) {
    tm local;
    localtime_r(&now.tv_sec, &local);
    second_ = now.tv_sec;
    time_ = {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
             static_cast<std::uint8_t>(local.tm_sec)};
  }
  return time_;
}

}  // namespace ze
