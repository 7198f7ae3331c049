// The machine's monotonic clock in nanoseconds, for deadlines that a change
// of the time of day must not move. Async-signal-safe.
#pragma once

#include <time.h>

#include <cstdint>

namespace ze {

inline std::int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace ze
