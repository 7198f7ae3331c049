#include "platform/sleeping_delay.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "platform/monotonic_clock.h"

namespace ze {
namespace {

using Nanoseconds = SleepingDelay::Nanoseconds;

constexpr Nanoseconds kPerSecond = 1'000'000'000;

// Long enough that a clock read and the clock's resolution are lost in it.
constexpr Nanoseconds kMeasureRunNs = 50'000;
constexpr int kMeasureRuns = 8;
// A pass as fast as a pass can be: one cycle at several GHz. Only a broken
// clock would measure less.
constexpr double kFastestPassNs = 0.05;
constexpr double kFallbackPassNs = 0.3;

Nanoseconds TimeEmptyLoop(std::uint32_t passes) {
  Nanoseconds start = MonotonicNanoseconds();
  RunEmptyLoop(passes);
  return MonotonicNanoseconds() - start;
}

}  // namespace

template <typename Check>
void SleepingDelay::RunCheck(Check&& check) {
  struct InCheck {
    bool& flag;
    explicit InCheck(bool& f) : flag(f) { flag = true; }
    ~InCheck() { flag = false; }
  } guard(inCheck_);
  check();
}

void SleepingDelay::Begin() {
  starting_ = false;
  Nanoseconds now = machine_.Now();
  begunAt_ = now;
  if (!measured_) {
    // Measured now rather than at start-up, so the program starts without it;
    // the time it takes is part of this wait.
    nsPerPass_ = machine_.PassCostNs();
    measured_ = true;
  }
  if (!shortWait_ || now - settledAt_ > kGapNs) {
    deadline_ = now;
    pendingPasses_ = 0;
    fractionNs_ = 0.0;
  }
  waitStart_ = deadline_;
  clock_ = clockStartGiven_ ? clockStartAt_ : deadline_;
  clockStartGiven_ = false;
}

void SleepingDelay::Charge() {
  double ns = static_cast<double>(pendingPasses_) * nsPerPass_ + fractionNs_;
  auto whole = static_cast<Nanoseconds>(ns);
  deadline_ += whole;
  clock_ += whole;
  fractionNs_ = ns - static_cast<double>(whole);
  pendingPasses_ = 0;
}

void SleepingDelay::Settle() {
  if (inCheck_) return;
  clockStartGiven_ = false;
  if (starting_) return;
  Charge();
  Nanoseconds now = machine_.Now();
  if (deadline_ > now) {
    SleepToDeadline();
    now = machine_.Now();
  }
  // A chain of short waits counts its gaps from here, so a sleep that ended
  // late does not break the chain.
  settledAt_ = now;
  const Nanoseconds lasted = deadline_ - waitStart_;
  shortWait_ = lasted < kShortWaitNs;
  starting_ = true;
  if (waitEndCheck_) RunCheck([&] { waitEndCheck_(lasted); });
}

SleepingDelay::Nanoseconds SleepingDelay::Owed() {
  if (starting_) return 0;
  auto pending = static_cast<Nanoseconds>(static_cast<double>(pendingPasses_) * nsPerPass_);
  auto owed = deadline_ + pending - machine_.Now();
  return owed > 0 ? owed : 0;
}

SleepingDelay::Nanoseconds SleepingDelay::ClockAhead() {
  if (starting_) return 0;
  auto pending = static_cast<Nanoseconds>(static_cast<double>(pendingPasses_) * nsPerPass_);
  return clock_ + pending - machine_.Now();
}

SleepingDelay::Nanoseconds SleepingDelay::ClockTime() const {
  if (starting_) return 0;
  return clock_ + static_cast<Nanoseconds>(static_cast<double>(pendingPasses_) * nsPerPass_);
}

void SleepingDelay::SleepToDeadline() {
  auto check = [this] {
    if (signalCheck_) RunCheck(signalCheck_);
  };
  // Read again after every check: a stop noted there postpones it.
  check();
  while (!machine_.SleepUntil(deadline_)) check();
}

[[gnu::noinline]] void RunEmptyLoop(std::uint32_t passes) {
  for (std::uint32_t i = 0; i < passes; ++i) {
    // Keeps the optimiser from removing or shortening the loop.
    asm volatile("" : "+r"(i));
  }
}

double MeasureEmptyLoopNs() {
  std::uint32_t passes = 1u << 12;
  Nanoseconds took = TimeEmptyLoop(passes);
  while (took < kMeasureRunNs && passes < (1u << 30)) {
    passes *= 2;
    took = TimeEmptyLoop(passes);
  }
  double fastest = static_cast<double>(took);
  for (int i = 0; i < kMeasureRuns; ++i) {
    fastest = std::min(fastest, static_cast<double>(TimeEmptyLoop(passes)));
  }
  double perPass = fastest / static_cast<double>(passes);
  if (!std::isfinite(perPass) || perPass < kFastestPassNs) return kFallbackPassNs;
  return perPass;
}

SleepingDelay::Nanoseconds MonotonicSleeper::Now() {
  return MonotonicNanoseconds();
}

bool MonotonicSleeper::SleepUntil(SleepingDelay::Nanoseconds deadline) {
#if defined(__APPLE__) || defined(_WIN32)
  // No clock_nanosleep here (winpthreads' takes no absolute time on the
  // monotonic clock): a relative sleep to the same deadline.
  // A sleep that ends early (winpthreads' counts whole milliseconds) goes on.
  for (;;) {
    Nanoseconds left = deadline - MonotonicNanoseconds();
    if (left <= 0) return true;
    timespec rel{static_cast<time_t>(left / kPerSecond), static_cast<long>(left % kPerSecond)};
    if (nanosleep(&rel, nullptr) != 0 && errno == EINTR) return false;
  }
#else
  timespec at{static_cast<time_t>(deadline / kPerSecond), static_cast<long>(deadline % kPerSecond)};
  // Any failure other than a signal (a deadline out of range) ends the sleep
  // rather than spinning on it.
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != EINTR;
#endif
}

}  // namespace ze
